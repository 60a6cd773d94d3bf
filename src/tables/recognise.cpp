#include "recognise.h"

#include "dbflayout.h"
#include "file.h"
#include "paradoxfile_p.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace tables {

namespace {

bool hexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

TableKind recogniseTable(const uint8_t *head, size_t n, int64_t fileSize)
{
    if (fileSize < 0)
        fileSize = n < kRecogniseBytes ? int64_t(n) : INT64_MAX;
    if (n > 0 && dbflayout::headerProblem(head, n, fileSize).empty())
        return TableKind::DBase;
    if (paradox::looksLikeTable(head, n))
        return TableKind::Paradox;
    return TableKind::None;
}

TableKind recogniseTableFile(const std::string &path)
{
    File file(path, File::ReadOnly);
    uint8_t head[kRecogniseBytes];
    const size_t n = file.readAt(head, sizeof head, 0);
    return recogniseTable(head, n, file.sizeWhenOpened());
}

bool isCompanionExtension(const std::string &extension)
{
    static const char *const known[] = {".dbt", ".fpt", ".mb",  ".mdx", ".cdx", ".ndx", ".ntx", ".idx",
                                        ".px",  ".val", ".cpg", ".tv",  ".fam", ".lck", ".net", ".inf",
                                        ".dbk", ".tbk", ".mbk", ".bak",
                                        // FoxPro: the database container's memo and index, and
                                        // program parts kept in table form (forms, class
                                        // libraries, reports, labels, menus, projects).
                                        ".dct", ".dcx", ".scx", ".sct", ".vcx", ".vct", ".frx", ".frt",
                                        ".lbx", ".lbt", ".mnx", ".mnt", ".pjx", ".pjt"};
    for (const char *k : known)
        if (extension == k)
            return true;
    // Paradox secondary indexes: .Xnn and .Ynn with two hexadecimal digits, .XGn and .YGn.
    if (extension.size() == 4 && (extension[1] == 'x' || extension[1] == 'y'))
        return (hexDigit(extension[2]) || extension[2] == 'g') && hexDigit(extension[3]);
    return false;
}

} // namespace tables
