// The index files that hold one key (.ndx, .ntx, .idx) and Paradox's secondary indexes: their
// headers and keys as other tools read them, damaged copies, the key check against the records,
// and which table of a folder an index file goes with.
#include "tables/dbffile.h"
#include "tables/idxindex.h"
#include "tables/ndxindex.h"
#include "tables/ntxindex.h"
#include "tables/paradoxfile.h"
#include "tables/paradoxindex.h"
#include "tables/recognise.h"
#include "tables/tableinfo.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using tables::CompanionInfo;
using tables::Finding;
using tables::SingleIndex;
using tables::TableInfo;
using testutil::fixture;
using testutil::Scratch;
using Bytes = std::vector<unsigned char>;

SingleIndex readIndex(const std::string &path)
{
    const std::string ext = path.substr(path.size() - 4);
    if (ext == ".ndx" || ext == ".NDX")
        return tables::NdxIndex::read(path);
    if (ext == ".ntx" || ext == ".NTX")
        return tables::NtxIndex::read(path);
    return tables::IdxIndex::read(path);
}

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

double ndxNumber(const std::string &key)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(static_cast<unsigned char>(key[size_t(i)])) << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// A key as the Perl module prints it: character keys without their trailing blanks, an .ndx's
// numeric keys as numbers.
std::string asPerlPrints(const SingleIndex &index, const std::string &key)
{
    if (index.format == SingleIndex::Ndx && index.keyType == 'N') {
        std::ostringstream s;
        s.precision(15);
        s << ndxNumber(key);
        return s.str();
    }
    return trimmed(key);
}

std::vector<std::pair<uint32_t, std::string>> perlKeys(std::istream &in)
{
    std::vector<std::pair<uint32_t, std::string>> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        out.emplace_back(uint32_t(std::stoul(line.substr(0, tab))), line.substr(tab + 1));
    }
    return out;
}

void expectKeysAsPerl(const SingleIndex &index, const std::vector<std::pair<uint32_t, std::string>> &perl)
{
    ASSERT_EQ(index.keys.size(), perl.size());
    for (size_t i = 0; i < perl.size(); ++i) {
        EXPECT_EQ(index.keys[i].second, perl[i].first) << "key " << i;
        EXPECT_EQ(asPerlPrints(index, index.keys[i].first), perl[i].second) << "key " << i;
    }
}

bool hasFinding(const TableInfo &t, const std::string &part)
{
    return std::any_of(t.findings.begin(), t.findings.end(), [&](const std::string &f) { return f.find(part) != std::string::npos; });
}

std::string allFindings(const TableInfo &t)
{
    std::string s;
    for (const std::string &f : t.findings)
        s += "[" + f + "] ";
    return s;
}

const tables::IndexTagInfo *tagOf(const TableInfo &t, const std::string &file)
{
    for (const tables::IndexTagInfo &tag : t.indexTags)
        if (tag.file == file)
            return &tag;
    return nullptr;
}

// A dBASE III table of character and numeric fields, each row its fields' text.
struct Field {
    std::string name;
    char type;
    int width;
};
Bytes dbfBytes(const std::vector<Field> &fields, const std::vector<std::vector<std::string>> &rows)
{
    int recordLength = 1;
    for (const Field &f : fields)
        recordLength += f.width;
    const size_t headerLength = 32 + 32 * fields.size() + 1;
    Bytes b(headerLength, 0);
    b[0] = 0x03;
    b[1] = 124;
    b[2] = 1;
    b[3] = 1;
    for (int i = 0; i < 4; ++i)
        b[4 + size_t(i)] = uint8_t(rows.size() >> (8 * i));
    b[8] = uint8_t(headerLength);
    b[9] = uint8_t(headerLength >> 8);
    b[10] = uint8_t(recordLength);
    for (size_t i = 0; i < fields.size(); ++i) {
        unsigned char *d = &b[32 + 32 * i];
        std::memcpy(d, fields[i].name.data(), fields[i].name.size());
        d[11] = uint8_t(fields[i].type);
        d[16] = uint8_t(fields[i].width);
    }
    b[headerLength - 1] = 0x0D;
    for (const std::vector<std::string> &row : rows) {
        b.push_back(' ');
        for (size_t i = 0; i < fields.size(); ++i) {
            std::string v = row[i];
            if (fields[i].type == 'N')
                v.insert(0, size_t(std::max<int>(0, fields[i].width - int(v.size()))), ' ');
            v.resize(size_t(fields[i].width), ' ');
            b.insert(b.end(), v.begin(), v.end());
        }
    }
    b.push_back(0x1A);
    return b;
}

void put16(Bytes &b, size_t at, unsigned v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void putText(Bytes &b, size_t at, const std::string &s) { std::copy(s.begin(), s.end(), b.begin() + std::ptrdiff_t(at)); }

// A FoxPro 2 compact .idx on NAME (C4), unique, descending, FOR NAME > 'A': one leaf holding
// ANNA (record 2), BOB (1, its trailing blank dropped) and BOBO (3, sharing BOB with the key
// before).
Bytes compactIdx()
{
    Bytes b(1536, 0);
    put32(b, 0, 1024);
    put32(b, 4, 0xFFFFFFFF);
    put16(b, 12, 4);
    b[14] = 0x20 | 0x01 | 0x08;
    put16(b, 502, 1);
    const std::string key = "NAME", filter = "NAME > 'A'";
    put16(b, 506, unsigned(filter.size()));
    put16(b, 510, unsigned(key.size()));
    putText(b, 512, key + filter);
    const size_t leaf = 1024;
    put16(b, leaf + 0, 3);          // root and leaf
    put16(b, leaf + 2, 3);          // keys
    put32(b, leaf + 4, 0xFFFFFFFF);
    put32(b, leaf + 8, 0xFFFFFFFF);
    put32(b, leaf + 14, 0xFF);      // record number mask
    b[leaf + 18] = 0x0F;            // duplicate mask
    b[leaf + 19] = 0x0F;            // trailing mask
    b[leaf + 20] = 8;               // record number bits
    b[leaf + 21] = 4;               // duplicate count bits
    b[leaf + 22] = 4;               // trailing count bits
    b[leaf + 23] = 2;               // bytes an item takes
    const struct { unsigned record, dup, trail; } items[] = {{2, 0, 0}, {1, 0, 1}, {3, 3, 0}};
    for (size_t k = 0; k < 3; ++k) {
        const unsigned item = items[k].record | (items[k].dup << 8) | (items[k].trail << 12);
        b[leaf + 24 + 2 * k] = uint8_t(item);
        b[leaf + 25 + 2 * k] = uint8_t(item >> 8);
    }
    putText(b, leaf + 508, "ANNA");
    putText(b, leaf + 505, "BOB");
    putText(b, leaf + 504, "O");
    return b;
}

// The same index grown to two levels: a root branch whose items are [key][record][child node],
// big-endian, each key the highest of its child; leaves of ANNA, BOB and of BOBO, ZED (record 4).
Bytes compactIdxTwoLevels()
{
    Bytes b = compactIdx();
    b.resize(2560, 0);
    const auto be32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    const auto leaf = [&](size_t at, std::vector<std::tuple<unsigned, unsigned, unsigned, std::string>> items) {
        std::fill(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + 512), 0);
        put16(b, at + 0, 2);
        put16(b, at + 2, unsigned(items.size()));
        put32(b, at + 4, 0xFFFFFFFF);
        put32(b, at + 8, 0xFFFFFFFF);
        put32(b, at + 14, 0xFF);
        b[at + 18] = 0x0F;
        b[at + 19] = 0x0F;
        b[at + 20] = 8;
        b[at + 21] = 4;
        b[at + 22] = 4;
        b[at + 23] = 2;
        size_t end = at + 512;
        for (size_t k = 0; k < items.size(); ++k) {
            const auto &[record, dup, trail, stored] = items[k];
            const unsigned item = record | (dup << 8) | (trail << 12);
            b[at + 24 + 2 * k] = uint8_t(item);
            b[at + 25 + 2 * k] = uint8_t(item >> 8);
            end -= stored.size();
            putText(b, end, stored);
        }
    };
    leaf(1536, {{2, 0, 0, "ANNA"}, {1, 0, 1, "BOB"}});
    leaf(2048, {{3, 0, 0, "BOBO"}, {4, 0, 1, "ZED"}});
    const size_t root = 1024;
    std::fill(b.begin() + std::ptrdiff_t(root), b.begin() + std::ptrdiff_t(root + 512), 0);
    put16(b, root + 0, 1);
    put16(b, root + 2, 2);
    put32(b, root + 4, 0xFFFFFFFF);
    put32(b, root + 8, 0xFFFFFFFF);
    putText(b, root + 12, "BOB ");
    be32(root + 16, 1);
    be32(root + 20, 1536);
    putText(b, root + 24, "ZED ");
    be32(root + 28, 4);
    be32(root + 32, 2048);
    return b;
}

// A Clipper 5.3 .ntx on AGE (N5), unique, descending, FOR AGE > -10, tag name BYAGE, two levels:
// a root holding 12 (record 1) between a leaf with -5 (record 2) and one with 40 (record 3).
Bytes ntxWithOptions()
{
    Bytes b(4 * 1024, 0);
    put16(b, 0, 6 | 1);
    put32(b, 4, 1024);
    put16(b, 12, 13);
    put16(b, 14, 5);
    put16(b, 18, 4);
    put16(b, 20, 2);
    putText(b, 22, "AGE");
    b[278] = 1;
    b[280] = 1;
    putText(b, 282, "AGE > -10");
    putText(b, 538, "BYAGE");
    auto page = [&](size_t at, std::vector<std::tuple<uint32_t, uint32_t, std::string>> items, uint32_t last) {
        put16(b, at, unsigned(items.size()));
        const size_t first = 2 + 2 * 5;
        for (size_t i = 0; i <= 4; ++i)
            put16(b, at + 2 + 2 * i, unsigned(first + 13 * i));
        for (size_t i = 0; i < items.size(); ++i) {
            put32(b, at + first + 13 * i, std::get<0>(items[i]));
            put32(b, at + first + 13 * i + 4, std::get<1>(items[i]));
            putText(b, at + first + 13 * i + 8, std::get<2>(items[i]));
        }
        put32(b, at + first + 13 * items.size(), last);
    };
    page(1024, {{2048, 1, "00012"}}, 3072);
    page(2048, {{0, 2, ",,,,'"}}, 0);
    page(3072, {{0, 3, "00040"}}, 0);
    return b;
}

} // namespace

// The files the Perl XBase module's tests hold, read by our readers, and their keys as that
// module reads them; the tables describe them as theirs, their keys agreeing with the records.
TEST(SingleIndex, RealFilesReadAsThePerlModuleReadsThem)
{
    struct Case {
        const char *index, *table, *expression;
        char keyType;
        int keyLength;
        const char *fields;
    };
    const Case cases[] = {
        {"ndx-char.ndx", "ndx-char.dbf", "v1", 'C', 78, "V1"},
        {"ndx-num.ndx", "ndx-num.dbf", "field1", 'N', 8, "FIELD1"},
        {"ndx-date.ndx", "ndx-date.dbf", "field1", 'N', 8, "FIELD1"},
        {"ntx-char.ntx", "ntx-char.dbf", "ntx_char->v1", '?', 78, "V1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        const SingleIndex index = readIndex(fixture(std::string("index/") + c.index));
        EXPECT_FALSE(index.damage) << tables::findingText(*index.damage);
        EXPECT_TRUE(index.walked);
        EXPECT_EQ(index.tag.expression, c.expression);
        EXPECT_EQ(index.keyType, c.keyType);
        EXPECT_EQ(index.keyLength, c.keyLength);
        EXPECT_FALSE(index.tag.unique);
        EXPECT_FALSE(index.tag.descending);
        std::string keysFile = fixture(std::string("index/") + c.index);
        keysFile.replace(keysFile.size() - 3, 3, "keys");
        std::ifstream keys(keysFile);
        expectKeysAsPerl(index, perlKeys(keys));

        const TableInfo t = tables::describeTable(fixture(std::string("index/") + c.table));
        const tables::IndexTagInfo *tag = tagOf(t, c.index);
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->expression, c.expression);
        EXPECT_EQ(tag->fields, std::vector<std::string>{c.fields});
        EXPECT_FALSE(hasFinding(t, c.index)) << allFindings(t);
    }
}

// Non-compact .idx files the Perl module writes (it writes no more than five nodes: a table of
// 100 records keeps to that), read back by it and by us alike, on a character and a numeric field.
TEST(SingleIndex, IdxWrittenByThePerlModule)
{
    int status = 0;
    testutil::run("perl -MXBase -MXBase::Index -e1 2>/dev/null", &status);
    if (!testutil::kIndependentTools || status != 0)
        GTEST_SKIP() << "the Perl XBase module is not installed";
    Scratch s;
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back({"K" + std::to_string((i * 37) % 100), std::to_string((i * 7) % 90 - 10)});
    testutil::writeAll(s.path("perl.dbf"), dbfBytes({{"NAME", 'C', 10}, {"AGE", 'N', 4}}, rows));
    for (const auto &[file, column] : {std::pair{"byname.idx", "NAME"}, std::pair{"byage.idx", "AGE"}}) {
        SCOPED_TRACE(file);
        const std::string path = s.path(file);
        testutil::run("cd '" + s.folder() + "' && perl -MXBase -MXBase::Index -e 'XBase::idx->create(XBase->new(shift), shift, shift)' perl.dbf " +
                          file + " " + column,
                      &status);
        ASSERT_EQ(status, 0);
        const SingleIndex index = tables::IdxIndex::read(path);
        ASSERT_FALSE(index.damage) << tables::findingText(*index.damage);
        EXPECT_EQ(index.tag.expression, column);
        EXPECT_FALSE(index.compact);
        EXPECT_EQ(index.keys.size(), 100u);
        // The module prints numeric keys decoded; ours are compared as the table's values then.
        std::istringstream perl(testutil::run("perl '" + testutil::tool("index-keys.pl") + "' '" + path + "' '' " +
                                              (std::string(column) == "AGE" ? "N" : "C")));
        const auto keys = perlKeys(perl);
        ASSERT_EQ(keys.size(), index.keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(index.keys[i].second, keys[i].first);
            if (std::string(column) == "NAME")
                EXPECT_EQ(trimmed(index.keys[i].first), keys[i].second);
            else
                EXPECT_EQ(index.keys[i].first, tables::IdxIndex::keyOf('N', keys[i].second, 8));
        }
    }
    // Neither has the table's name: each goes with it by its key's field.
    const TableInfo t = tables::describeTable(s.path("perl.dbf"));
    ASSERT_TRUE(tagOf(t, "byname.idx"));
    ASSERT_TRUE(tagOf(t, "byage.idx"));
    EXPECT_FALSE(hasFinding(t, ".idx")) << allFindings(t);
}

// .NDX files xbase64 writes (tests/tools/xbase64_indexes.cpp says which it writes whole): their
// headers, and their keys in the order the six records it was given sort in, worked by hand.
TEST(SingleIndex, NdxWrittenByXbase64)
{
#ifndef ZORVIK_XBASE64_INDEXES
    GTEST_SKIP() << "the xbase64 library is not installed";
#else
    Scratch s;
    int status = 0;
    const std::string said = testutil::run(std::string(ZORVIK_XBASE64_INDEXES) + " '" + s.folder() + "'", &status);
    ASSERT_EQ(status, 0) << said;
    // Records: 1 PETROV 30 1970-01-01, 2 ANNA -5 1999-12-31, 3 BOB 12 2000-02-29,
    // 4 ANNA 7 1950-06-15, 5 (blank) 0 (blank), 6 ZED -12 1899-12-31.
    struct Case {
        const char *file, *expression;
        char keyType;
        int keyLength;
        bool unique;
        std::vector<uint32_t> records;   // in key order
    };
    const Case cases[] = {
        {"NAME.NDX", "NAME", 'C', 12, false, {5, 2, 4, 3, 1, 6}},
        {"AGE.NDX", "AGE", 'N', 8, false, {6, 2, 5, 4, 3, 1}},
        {"BORN.NDX", "BORN", 'C', 8, false, {5, 6, 4, 1, 2, 3}}, // xbase64 keys a date by its text
        {"UAGE.NDX", "AGE", 'N', 8, true, {6, 2, 5, 4, 3, 1}},
        {"UNAME.NDX", "NAME", 'C', 12, true, {2, 3, 1}},         // it stopped at the second ANNA
    };
    const tables::DbfFile table(s.path("PEOPLE.DBF"), false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const SingleIndex index = tables::NdxIndex::read(s.path(c.file));
        ASSERT_FALSE(index.damage) << tables::findingText(*index.damage);
        EXPECT_EQ(index.tag.expression, c.expression);
        EXPECT_EQ(index.keyType, c.keyType);
        EXPECT_EQ(index.keyLength, c.keyLength);
        EXPECT_EQ(index.tag.unique, c.unique);
        std::vector<uint32_t> records;
        for (const auto &[key, record] : index.keys) {
            records.push_back(record);
            const int field = table.fieldIndex(c.expression);
            const std::string raw = table.rawField(int64_t(record) - 1, field);
            if (c.keyType == 'N')
                EXPECT_EQ(ndxNumber(key), std::stod(raw)) << record;
            else
                EXPECT_EQ(key, tables::NdxIndex::keyOf(table.fields()[size_t(field)].nativeType, raw, 'C', c.keyLength));
        }
        EXPECT_EQ(records, c.records);
    }
    // The one xbase64 left short is the one finding: five names (the blank one too), three keys.
    const TableInfo t = tables::describeTable(s.path("PEOPLE.DBF"));
    EXPECT_EQ(t.indexTags.size(), 5u);
    const std::vector<std::string> findings = {"В индексе «UNAME.NDX» ключей 3, а записей, которые он должен держать, 5."};
    EXPECT_EQ(t.findings, findings);
#endif
}

// What the headers keep beyond the key: a FOR condition, unique, descending, a tag name; the
// compact .idx's packed leaf and the .ntx's keys in its branch pages.
TEST(SingleIndex, HeaderOptionsAndKeys)
{
    Scratch s;
    testutil::writeAll(s.path("names.idx"), compactIdx());
    const SingleIndex idx = tables::IdxIndex::read(s.path("names.idx"));
    ASSERT_FALSE(idx.damage) << tables::findingText(*idx.damage);
    EXPECT_TRUE(idx.compact);
    EXPECT_EQ(idx.tag.expression, "NAME");
    EXPECT_EQ(idx.tag.filter, "NAME > 'A'");
    EXPECT_TRUE(idx.tag.unique);
    EXPECT_TRUE(idx.tag.descending);
    const std::vector<std::pair<std::string, uint32_t>> idxKeys = {{"ANNA", 2}, {"BOB", 1}, {"BOBO", 3}};
    EXPECT_EQ(idx.keys, idxKeys);
    testutil::writeAll(s.path("names2.idx"), compactIdxTwoLevels());
    const SingleIndex twoLevels = tables::IdxIndex::read(s.path("names2.idx"));
    ASSERT_FALSE(twoLevels.damage) << tables::findingText(*twoLevels.damage);
    const std::vector<std::pair<std::string, uint32_t>> twoLevelKeys = {{"ANNA", 2}, {"BOB", 1}, {"BOBO", 3}, {"ZED", 4}};
    EXPECT_EQ(twoLevels.keys, twoLevelKeys);

    testutil::writeAll(s.path("ages.ntx"), ntxWithOptions());
    const SingleIndex ntx = tables::NtxIndex::read(s.path("ages.ntx"));
    ASSERT_FALSE(ntx.damage) << tables::findingText(*ntx.damage);
    EXPECT_EQ(ntx.tag.expression, "AGE");
    EXPECT_EQ(ntx.tag.filter, "AGE > -10");
    EXPECT_EQ(ntx.tag.name, "BYAGE");
    EXPECT_TRUE(ntx.tag.unique);
    EXPECT_TRUE(ntx.tag.descending);
    const std::vector<std::pair<std::string, uint32_t>> ntxKeys = {{",,,,'", 2}, {"00012", 1}, {"00040", 3}};
    EXPECT_EQ(ntx.keys, ntxKeys);
}

// The key of a field's value in each format, worked by hand from the formats' rules.
TEST(SingleIndex, KeysOfFieldValues)
{
    using tables::IdxIndex;
    using tables::NdxIndex;
    using tables::NtxIndex;
    const std::string twelveLe("\x00\x00\x00\x00\x00\x00\x28\x40", 8);
    EXPECT_EQ(NdxIndex::keyOf('N', "  12", 'N', 8), twelveLe);
    EXPECT_EQ(NdxIndex::keyOf('C', "AB", 'C', 4), "AB  ");
    EXPECT_EQ(NdxIndex::keyOf('D', "19991231", 'C', 8), "19991231"); // a character key on a date
    EXPECT_EQ(NdxIndex::keyOf('L', "T", 'N', 8), "");
    EXPECT_EQ(NtxIndex::keyOf('N', "   12", 5, 0), "00012");
    EXPECT_EQ(NtxIndex::keyOf('N', "   -5", 5, 0), ",,,,'");   // 0x2C - digit
    EXPECT_EQ(NtxIndex::keyOf('N', " 1.50", 5, 2), "01.50");
    EXPECT_EQ(NtxIndex::keyOf('N', "-1.50", 5, 2), ",+.'," );
    EXPECT_EQ(NtxIndex::keyOf('D', "19991231", 8, 0), "19991231");
    EXPECT_EQ(NtxIndex::keyOf('D', "        ", 8, 0), "        ");
    EXPECT_EQ(NtxIndex::keyOf('L', "t", 1, 0), "T");
    EXPECT_EQ(IdxIndex::keyOf('N', "12", 8), std::string("\xC0\x28\x00\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(IdxIndex::keyOf('N', "-12", 8), std::string("\x3F\xD7\xFF\xFF\xFF\xFF\xFF\xFF", 8));
    EXPECT_EQ(IdxIndex::keyOf('N', "0", 8), std::string("\x80\x00\x00\x00\x00\x00\x00\x00", 8));
}

// Damaged copies give what is wrong, never a crash or a key read past the damage; the table's
// description names the file.
TEST(SingleIndex, DamagedFilesGiveFindings)
{
    struct Case {
        const char *name;
        std::string from;          // a fixture, or "" for the hand-made compact .idx
        const char *file;          // the copy's name, beside a copy of the table
        std::function<void(Bytes &)> edit;
        Finding::Kind kind;
    };
    const auto truncate = [](size_t n) { return [n](Bytes &b) { b.resize(n); }; };
    const Case cases[] = {
        {"ndx shorter than its header", "index/ndx-char.ndx", "ndx-char.ndx", truncate(100), Finding::IndexShorterThanHeader},
        {"ndx cut before its root", "index/ndx-char.ndx", "ndx-char.ndx", truncate(2048), Finding::IndexPagePastEnd},
        {"ndx key length 0", "index/ndx-char.ndx", "ndx-char.ndx", [](Bytes &b) { put16(b, 12, 0); }, Finding::IndexBadKeyLength},
        {"ndx root counting too many keys", "index/ndx-char.ndx", "ndx-char.ndx", [](Bytes &b) { put32(b, 10 * 512, 1000); },
         Finding::IndexPageDamaged},
        {"ndx branch leading back to the root", "index/ndx-char.ndx", "ndx-char.ndx", [](Bytes &b) { put32(b, 10 * 512 + 4, 10); },
         Finding::IndexPageTwice},
        {"ntx shorter than its header", "index/ntx-char.ntx", "ntx-char.ntx", truncate(500), Finding::IndexShorterThanHeader},
        {"ntx unknown signature", "index/ntx-char.ntx", "ntx-char.ntx", [](Bytes &b) { put16(b, 0, 0x99); }, Finding::IndexUnknownSignature},
        {"ntx root past the end", "index/ntx-char.ntx", "ntx-char.ntx", [](Bytes &b) { put32(b, 4, 0x100000); }, Finding::IndexPagePastEnd},
        {"ntx cut in its tree", "index/ntx-char.ntx", "ntx-char.ntx", truncate(5 * 1024), Finding::IndexPagePastEnd},
        {"ntx root counting too many keys", "index/ntx-char.ntx", "ntx-char.ntx", [](Bytes &b) { put16(b, 7 * 1024, 0xFFFF); },
         Finding::IndexPageDamaged},
        {"ntx item offset past the page", "index/ntx-char.ntx", "ntx-char.ntx", [](Bytes &b) { put16(b, 7 * 1024 + 2, 1020); },
         Finding::IndexPageDamaged},
        {"ntx item length not the key's", "index/ntx-char.ntx", "ntx-char.ntx", [](Bytes &b) { put16(b, 12, 9); }, Finding::IndexBadKeyLength},
        {"idx cut in its leaf", "", "names.idx", truncate(1100), Finding::IndexPagePastEnd},
        {"idx leaf item of no bytes", "", "names.idx", [](Bytes &b) { b[1024 + 23] = 0; }, Finding::IndexPageDamaged},
        {"idx leaf counting too many keys", "", "names.idx", [](Bytes &b) { put16(b, 1024 + 2, 200); }, Finding::IndexPageDamaged},
        {"idx key longer than a node holds", "", "names.idx", [](Bytes &b) { put16(b, 12, 600); }, Finding::IndexBadKeyLength},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        std::string path;
        if (c.from.empty()) {
            Bytes b = compactIdx();
            c.edit(b);
            path = s.path(c.file);
            testutil::writeAll(path, b);
            testutil::writeAll(s.path("names.dbf"), dbfBytes({{"NAME", 'C', 4}}, {{"BOB"}, {"ANNA"}, {"BOBO"}}));
        } else {
            path = s.copy(c.from, c.file, c.edit);
            std::string table = c.from;
            table.replace(table.size() - 3, 3, "dbf");
            std::string tableName = c.file;
            tableName.replace(tableName.size() - 3, 3, "dbf");
            s.copy(table, tableName);
        }
        const SingleIndex index = readIndex(path);
        ASSERT_TRUE(index.damage);
        EXPECT_EQ(index.damage->kind, c.kind) << tables::findingText(*index.damage);
        EXPECT_FALSE(index.walked);
        std::string table = path;
        table.replace(table.size() - 3, 3, "dbf");
        const TableInfo t = tables::describeTable(table);
        EXPECT_TRUE(hasFinding(t, c.file)) << allFindings(t);
        const auto c2 = std::find_if(t.companions.begin(), t.companions.end(),
                                     [&](const CompanionInfo &x) { return x.file == c.file; });
        ASSERT_NE(c2, t.companions.end());
        EXPECT_EQ(c2->state, CompanionInfo::Damaged);
    }
}

// A record changed behind an index's back: the description names it, in each format and in a
// Paradox table's maintained secondary index; a key missing from an index is counted.
TEST(SingleIndex, KeysThatDisagreeWithTheRecordsAreNamed)
{
    // Record 7 of each table; a table's records start after its header.
    const auto changeRecord = [](int record, int offsetInRecord, const std::string &bytes) {
        return [=](Bytes &b) {
            const size_t header = size_t(b[8] | (b[9] << 8)), length = size_t(b[10] | (b[11] << 8));
            putText(b, header + size_t(record - 1) * length + size_t(offsetInRecord), bytes);
        };
    };
    struct Case {
        const char *table, *index;
        int offset;
        std::string value;
    };
    const Case cases[] = {
        {"ndx-char.dbf", "ndx-char.ndx", 1, "changed"},
        {"ndx-num.dbf", "ndx-num.ndx", 1, "9"},
        {"ndx-date.dbf", "ndx-date.ndx", 1, "2001"},
        {"ntx-char.dbf", "ntx-char.ntx", 1, "changed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        Scratch s;
        s.copy(std::string("index/") + c.index, c.index);
        const std::string table = s.copy(std::string("index/") + c.table, c.table, changeRecord(7, c.offset, c.value));
        const TableInfo t = tables::describeTable(table);
        EXPECT_TRUE(hasFinding(t, std::string("Индекс «") + c.index + "» расходится с записями: записей, чей ключ не совпадает "
                                  "со значением полей или отсутствует, 1 (первые: 7)"))
            << allFindings(t);
    }

    // The compact .idx of names: BOBO becomes BOBA; a unique index with a FOR condition is not
    // counted, but its keys are checked.
    Scratch s;
    testutil::writeAll(s.path("names.idx"), compactIdx());
    testutil::writeAll(s.path("names.dbf"), dbfBytes({{"NAME", 'C', 4}}, {{"BOB"}, {"ANNA"}, {"BOBO"}}));
    EXPECT_FALSE(hasFinding(tables::describeTable(s.path("names.dbf")), "names.idx"));
    testutil::writeAll(s.path("names.dbf"), dbfBytes({{"NAME", 'C', 4}}, {{"BOB"}, {"ANNA"}, {"BOBA"}, {"CARL"}}));
    const TableInfo names = tables::describeTable(s.path("names.dbf"));
    EXPECT_TRUE(hasFinding(names, "«names.idx» расходится с записями: записей, чей ключ не совпадает со значением полей или "
                                  "отсутствует, 1 (первые: 3)"))
        << allFindings(names);
    EXPECT_FALSE(hasFinding(names, "ключей 3")) << allFindings(names);

    // A record added without its key: the count and the record.
    Scratch added;
    added.copy("index/ndx-char.ndx", "ndx-char.ndx");
    const std::string grown = added.copy("index/ndx-char.dbf", "ndx-char.dbf", [](Bytes &b) {
        const size_t length = size_t(b[10] | (b[11] << 8));
        const uint32_t count = uint32_t(b[4] | (b[5] << 8));
        b.pop_back(); // the end-of-file mark
        b.insert(b.end(), length, ' ');
        b.back() = 'x';
        b.push_back(0x1A);
        put32(b, 4, count + 1);
    });
    const TableInfo t = tables::describeTable(grown);
    EXPECT_TRUE(hasFinding(t, "В индексе «ndx-char.ndx» ключей 28, а записей, которые он должен держать, 29")) << allFindings(t);
    EXPECT_TRUE(hasFinding(t, "отсутствует, 1 (первые: 29)")) << allFindings(t);

    // Paradox: C's second record has A = 2 (Long, stored as 80 00 00 02); made 9, the index on A
    // (C.X02) no longer holds it, the one on B (C.X03) still agrees.
    Scratch px;
    for (const char *f : {"C.PX", "C.X02", "C.X03", "C.Y02", "C.Y03"})
        px.copy(std::string("index-paradox/") + f, f);
    const std::string c = px.copy("index-paradox/C.DB", "C.DB", [](Bytes &b) {
        const size_t second = 0x800 + 6 + 12 + 4; // block 1, record 2, field A after C
        ASSERT_EQ(b[second + 3], 2);
        b[second + 3] = 9;
    });
    const TableInfo ct = tables::describeTable(c);
    EXPECT_TRUE(hasFinding(ct, "«C.X02» расходится с записями: записей, чей ключ не совпадает со значением полей или "
                               "отсутствует, 1 (первые: 2)"))
        << allFindings(ct);
    EXPECT_FALSE(hasFinding(ct, "C.X03")) << allFindings(ct);
    // The same index made a non-maintained one (file type 3): Paradox brings it up to date only
    // when it next uses it, so its lag is no finding.
    px.copy("index-paradox/C.X02", "C.X02", [](Bytes &b) { b[4] = 3; });
    EXPECT_FALSE(hasFinding(tables::describeTable(c), "C.X02"));
    EXPECT_FALSE(hasFinding(tables::describeTable(fixture("index-paradox/C.DB")), "C.X0")) ;
}

// Which table an index file goes with: its own name, else its key's fields where no table has
// its name; and the folder's tables are only the tables.
TEST(SingleIndex, TiedToTheTableByNameOrKeyFields)
{
    Scratch s;
    testutil::writeAll(s.path("PEOPLE.DBF"), dbfBytes({{"NAME", 'C', 4}, {"AGE", 'N', 3}}, {{"BOB", "30"}, {"ANNA", "25"}}));
    testutil::writeAll(s.path("ORDERS.DBF"), dbfBytes({{"NAME", 'C', 4}, {"ITEM", 'C', 4}}, {{"BOB", "X"}}));
    // The same key (NAME, C4) in files of four names.
    const Bytes names = compactIdx();
    for (const char *f : {"people.idx", "byname.idx", "orders.idx"})
        testutil::writeAll(s.path(f), names);
    Bytes other = names;
    putText(other, 512, "ITEM");
    testutil::writeAll(s.path("byitem.idx"), other);
    Bytes upperKey = names;
    putText(upperKey, 512, "UPPER(NAME)+STR(AGE) .AND. 'X'");
    put16(upperKey, 510, 30);
    put16(upperKey, 506, 0);
    testutil::writeAll(s.path("byexpr.idx"), upperKey);

    const TableInfo people = tables::describeTable(s.path("PEOPLE.DBF"));
    std::vector<std::string> files;
    for (const tables::IndexTagInfo &tag : people.indexTags)
        files.push_back(tag.file);
    const std::vector<std::string> expected = {"byexpr.idx", "byname.idx", "people.idx"};
    EXPECT_EQ(files, expected);
    const tables::IndexTagInfo *expr = tagOf(people, "byexpr.idx");
    ASSERT_TRUE(expr);
    EXPECT_EQ(expr->expression, "UPPER(NAME)+STR(AGE) .AND. 'X'"); // shown as stored
    EXPECT_TRUE(expr->fields.empty());
    EXPECT_EQ(tagOf(people, "byname.idx")->fields, std::vector<std::string>{"NAME"});

    const TableInfo orders = tables::describeTable(s.path("ORDERS.DBF"));
    files.clear();
    for (const tables::IndexTagInfo &tag : orders.indexTags)
        files.push_back(tag.file);
    const std::vector<std::string> forOrders = {"byitem.idx", "byname.idx", "orders.idx"};
    EXPECT_EQ(files, forOrders);

    for (const char *ext : {".ndx", ".NTX", ".idx"})
        EXPECT_TRUE(tables::isCompanionExtension(tables::asciiLower(ext)));
    EXPECT_EQ(tables::recogniseTableFile(s.path("byname.idx")), tables::TableKind::None);
}

// The composite indexes' fields, names and direction as their bytes hold them (see
// paradoxindex.h): fk4.XG0 "reference" on FK1 (field 2) and FK (field 4), numbers 02 00 04 00
// after the names; indexed.xg0 "Descending" on Indexed, number 01 80.
TEST(SingleIndex, ParadoxCompositeIndexFields)
{
    const TableInfo fk4 = tables::describeTable(fixture("index-paradox/fk4.db"));
    const tables::IndexTagInfo *reference = tagOf(fk4, "fk4.XG0");
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->name, "reference");
    EXPECT_EQ(reference->fields, (std::vector<std::string>{"FK1", "FK"}));
    EXPECT_EQ(reference->expression, "FK1, FK");
    EXPECT_FALSE(reference->descending);
    EXPECT_TRUE(fk4.findings.empty()) << allFindings(fk4);

    const TableInfo indexed = tables::describeTable(fixture("index-paradox/indexed.db"));
    const tables::IndexTagInfo *descending = tagOf(indexed, "indexed.xg0");
    ASSERT_TRUE(descending);
    EXPECT_EQ(descending->name, "Descending");
    EXPECT_EQ(descending->fields, std::vector<std::string>{"Indexed"});
    EXPECT_TRUE(descending->descending);

    const TableInfo c = tables::describeTable(fixture("index-paradox/C.DB"));
    ASSERT_TRUE(tagOf(c, "C.X02"));
    EXPECT_EQ(tagOf(c, "C.X02")->fields, std::vector<std::string>{"A"});
    EXPECT_EQ(tagOf(c, "C.X03")->fields, std::vector<std::string>{"B"});

    // The composite index's own records, read as a table: FK1, FK, ID and the block number.
    const tables::ParadoxFile x(fixture("index-paradox/fk4.XG0"), 0, tables::ParadoxFile::SecondaryIndex);
    std::vector<std::string> names;
    for (const tables::FieldDef &f : x.fields())
        names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"FK1", "FK", "ID", "Blk Num"}));
    EXPECT_EQ(x.recordCount(), 2);
}
