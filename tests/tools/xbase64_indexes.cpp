// Writes dBASE III index files (.NDX) with Debian's xbase64 library (libxbase64-dev 3.1.2), for the
// index readers' tests:   xbase64_indexes FOLDER
// The table PEOPLE.DBF (NAME C12, AGE N4, BORN D8; six records, listed below) is written here
// byte by byte: xbase64 3.1.2 on a 64-bit system writes tables whose field descriptors have no
// lengths, and fails to append records. Its indexes are made by ReIndex over the whole table;
// they are whole where a tree is a single node and a key's length is a multiple of 4 (with other
// lengths it packs the items tighter than its header's item length says, and a tree of more
// nodes has a root that is none of them). Its .NTX writer crashes, so it makes none here.
// Prints each index's name and the library's return codes.
#include <xbase64/xbase64.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const char *const rows[][3] = {{"PETROV", "30", "19700101"}, {"ANNA", "-5", "19991231"}, {"BOB", "12", "20000229"},
                                   {"ANNA", "7", "19500615"},    {"", "0", "        "},     {"ZED", "-12", "18991231"}};
    const int count = 6, recordLength = 1 + 12 + 4 + 8, headerLength = 32 + 32 * 3 + 1;
    std::vector<unsigned char> b(headerLength, 0);
    b[0] = 3;
    b[1] = 124;
    b[2] = 1;
    b[3] = 1;
    b[4] = count;
    b[8] = headerLength;
    b[10] = recordLength;
    const char *const names[] = {"NAME", "AGE", "BORN"};
    const char types[] = {'C', 'N', 'D'};
    const int lengths[] = {12, 4, 8};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(&b[32 + 32 * i], names[i], std::strlen(names[i]));
        b[32 + 32 * i + 11] = static_cast<unsigned char>(types[i]);
        b[32 + 32 * i + 16] = static_cast<unsigned char>(lengths[i]);
    }
    b[headerLength - 1] = 0x0D;
    for (const auto &r : rows) {
        char record[64];
        std::snprintf(record, sizeof record, " %-12s%4s%-8s", r[0], r[1], r[2]);
        b.insert(b.end(), record, record + recordLength);
    }
    b.push_back(0x1A);
    const std::string table = folder + "PEOPLE.DBF";
    FILE *f = std::fopen(table.c_str(), "wb");
    if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0)
        return 1;

    xbXBase x;
    xbDbf dbf(&x);
    if (dbf.OpenDatabase(table.c_str()) != XB_NO_ERROR)
        return 1;
    const struct {
        const char *file, *expression;
        xbShort unique;
    } indexes[] = {{"NAME.NDX", "NAME", XB_NOT_UNIQUE},
                   {"AGE.NDX", "AGE", XB_NOT_UNIQUE},
                   {"BORN.NDX", "BORN", XB_NOT_UNIQUE},
                   {"UAGE.NDX", "AGE", XB_UNIQUE},
                   {"UNAME.NDX", "NAME", XB_UNIQUE}}; // ANNA twice: xbase64 stops at the second
    for (const auto &i : indexes) {
        xbNdx *ndx = new xbNdx(&dbf); // the table keeps it, and closes it with itself
        const std::string path = folder + i.file;
        const int created = ndx->CreateIndex(path.c_str(), i.expression, i.unique, XB_OVERLAY);
        const int indexed = ndx->ReIndex();
        std::printf("%s %d %d\n", i.file, created, indexed);
    }
    dbf.CloseDatabase();
    return 0;
}
