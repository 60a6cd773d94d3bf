/*
 * Recognises a table by its first bytes, running the dBASE and then the Paradox readers' own
 * header checks on them. Companion files are told by extension, from a fixed list and the Paradox
 * secondary index names.
 */
#include "recognise.h"

#include "dbflayout.h"
#include "file.h"
#include "paradoxfile_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace tables {

TableKind recogniseTable(const uint8_t *head, size_t n, int64_t fileSize)
{
    // With no size given, n below kRecogniseBytes means the whole file was read (40 bytes read:
    // size 40); otherwise the size is taken as unlimited so no length check fails on it.
    if (fileSize < 0)
        fileSize = n < kRecogniseBytes ? int64_t(n) : INT64_MAX;
    // dBASE is tried first, so a header that passes both checks counts as dBASE.
    if (n > 0 && dbflayout::headerProblem(head, n, fileSize).empty())
        return TableKind::DBase;
    if (n > 0 && paradox::headerProblem(head, n, fileSize).empty())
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
    // Any other four-character extension is handed without its dot to the Paradox check for .Xnn,
    // .Ynn, .XGn and .YGn names.
    return extension.size() == 4 && paradox::isSecondaryIndexExtension(std::string_view(extension).substr(1));
}

} // namespace tables
