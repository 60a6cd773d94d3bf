#include "recognise.h"

#include "bytes.h"
#include "dbflayout.h"
#include "file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace tables {

namespace {

bool paradox(const uint8_t *head, size_t n)
{
    if (n < 0x3A)
        return false;
    const unsigned fileType = head[0x04], blockKiB = head[0x05], version = head[0x39];
    // 1 to 4 KiB as the largest table size asks (64 to 256 MB), 8, 16 and 32 in version 7.
    const bool blockSize = (blockKiB >= 1 && blockKiB <= 4) || blockKiB == 8 || blockKiB == 16 || blockKiB == 32;
    const int fields = int16_t(bytes::le16(head + 0x21));
    return (fileType == 0 || fileType == 2) && blockSize && version >= 3 && version <= 12 &&
           bytes::le16(head) >= 1 && bytes::le16(head + 2) >= 0x58 && fields >= 1 && fields <= 255;
}

bool hexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

TableKind recogniseTable(const uint8_t *head, size_t n, int64_t fileSize)
{
    if (fileSize < 0)
        fileSize = n < kRecogniseBytes ? int64_t(n) : INT64_MAX;
    if (n > 0 && dbflayout::headerProblem(head, n, fileSize).empty())
        return TableKind::DBase;
    if (paradox(head, n))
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
