// The description of a dBASE-family table, put together from what DbfFile, its memo file, its
// index readers (MdxIndex, CdxIndex; NdxIndex, NtxIndex, IdxIndex for the single-key files) and
// the .cpg beside it say.
#include "cdxindex.h"
#include "idxindex.h"
#include "indexcheck.h"
#include "codepage.h"
#include "dbffile.h"
#include "error.h"
#include "file.h"
#include "mdxindex.h"
#include "memofile.h"
#include "ndxindex.h"
#include "ntxindex.h"
#include "tableinfo_p.h"

#include <algorithm>
#include <cstdio>

namespace tables::describe {

namespace {

constexpr int64_t kMdxWholeLimit = 16 << 20; // bigger index files are not checked whole

std::string dbaseLevel(uint8_t v, bool hasCdx, bool mdx, uint8_t ldid, bool clipperWidths, bool binaryFields)
{
    switch (v) {
    case 0x02: return "FoxBASE";
    case 0xFB: return "FoxBASE";
    case 0xF5: return "FoxPro 2";
    case 0x30: case 0x31: case 0x32: return "Visual FoxPro";
    case 0x04: case 0x8C: return "dBASE 7";
    case 0x07: case 0x87: return "CA-Visual Objects";
    case 0xE5: return "Clipper/Harbour (SIX)";
    case 0x43: case 0x63: case 0x8E: case 0xCB: return "dBASE IV (SQL)";
    case 0x05: return "dBASE 5";
    case 0x7B: case 0x8B: return binaryFields ? "dBASE 5" : "dBASE IV";
    case 0x83: return clipperWidths ? "Clipper/Harbour" : "dBASE III+";
    case 0x03:
        if (clipperWidths)
            return "Clipper/Harbour";
        if (hasCdx)
            return "FoxPro 2";
        if (binaryFields)
            return "dBASE 5";
        return mdx || ldid != 0 ? "dBASE IV" : "dBASE III+";
    default: return "dBASE";
    }
}

// What the fields tell of the level: Clipper's long character widths, dBASE 5's binary kinds.
struct FieldHints {
    bool clipperWidths = false;
    bool binaryFields = false;
};

// Fields: the reader's decoded names and widths, in descriptor order; Visual FoxPro's system
// columns (which the reader does not present) from their descriptors.
FieldHints describeFields(TableInfo &t, const DbfFile &dbf)
{
    const bool vfp = dbf.isVisualFoxPro();
    const std::vector<DbfFile::Descriptor> &raw = dbf.descriptors();
    const FieldDefs &defs = dbf.fields();
    FieldHints hints;
    t.fields.reserve(raw.size());
    size_t next = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const DbfFile::Descriptor &r = raw[i];
        FieldInfo f;
        f.number = int(i) + 1;
        if (vfp && r.system()) {
            f.system = true;
            f.name = r.name;
            f.nativeCode = std::string(1, r.type);
            f.nativeName = dbaseTypeName(r.type, vfp);
            f.width = r.length;
            f.offset = r.storedOffset;
            f.binary = true;
            t.fields.push_back(std::move(f));
            continue;
        }
        if (next >= defs.size())
            break;
        const FieldDef &d = defs[next++];
        f.name = d.name;
        f.type = d.type;
        f.nativeCode = std::string(1, d.nativeType);
        f.nativeName = dbaseTypeName(d.nativeType, vfp);
        f.width = d.width;
        f.decimals = d.decimals;
        f.offset = d.offset;
        f.nullable = d.nullable;
        f.binary = d.binary || d.nativeType == 'Q' || d.nativeType == 'W';
        if (d.nativeType == 'C' && d.width != r.length)
            hints.clipperWidths = true;
        if (!vfp && (d.nativeType == 'B' || d.nativeType == 'G'))
            hints.binaryFields = true;
        if (vfp && r.autoIncrement()) {
            f.autoIncrement = true;
            f.autoNext = int64_t(r.autoNext);
            f.autoStep = int64_t(r.autoStep);
        } else if (d.nativeType == '+') {
            // dBASE 7 keeps the next value in the descriptor; some writers leave it 0.
            f.autoIncrement = true;
            f.autoNext = std::max<int64_t>(dbf.isLevel7() ? int64_t(r.autoNext) : 0, highestValue(dbf, int(next - 1)) + 1);
            f.autoStep = 1;
        }
        t.fields.push_back(std::move(f));
    }
    return hints;
}

// The names of the table's fields a key expression is made of when it is a plain field list.
std::vector<std::string> keyFields(const std::string &expression, const DbfFile &dbf)
{
    std::vector<std::string> out;
    for (int f : indexcheck::plainFields(expression, dbf))
        out.push_back(dbf.fields()[size_t(f)].name);
    return out;
}

// An index file's tags as its reader read them; what stopped the reader makes it damaged.
void addTags(TableInfo &t, CompanionInfo &c, const IndexTagList &list, const DbfFile &dbf)
{
    for (const IndexTag &tag : list.tags)
        t.indexTags.push_back({c.file, tag.name, tag.expression, tag.descending, tag.unique, tag.filter,
                               keyFields(tag.expression, dbf)});
    if (list.damage) {
        c.state = CompanionInfo::Damaged;
        c.note = findingText(*list.damage);
    }
}

// The files that go with a table, where it stands.
struct Place {
    PathParts parts;
    FolderFiles files;
    std::string find(const std::string &ext) const { return files.find(parts.stem + ext); }
};

// The memo file's block size and length, when it reads.
struct MemoFacts {
    int64_t block = 0;
    int64_t size = 0;
};

MemoFacts describeMemo(TableInfo &t, const DbfFile &dbf, const Place &place)
{
    MemoFacts memo;
    const bool vfp = dbf.isVisualFoxPro();
    bool memoFields = false;
    for (const FieldInfo &f : t.fields)
        memoFields = memoFields || (!f.system && DbfFile::isMemoKind(f.nativeCode[0], vfp));
    const std::string memoExt = dbf.memoExtension();
    const std::string memoPath = dbf.memoPath();
    if (!memoFields && memoPath.empty())
        return memo;
    const std::string &stem = place.parts.stem;
    const std::string expected =
        stem + (place.parts.extension == ".DBF" || stem == asciiUpper(stem) ? asciiUpper(memoExt) : memoExt);
    CompanionInfo c = companionFile(t, "memo", memoPath, expected, Finding::MemoFileMissing);
    if (!memoPath.empty()) {
        try {
            MemoFile m(memoPath, dbf.memoKind());
            memo.block = m.blockSize();
            memo.size = sizeOf(memoPath);
        } catch (const Error &e) {
            c.state = CompanionInfo::Damaged;
            c.note = e.detail();
            addFinding(t, {Finding::MemoFileDamaged, {c.file, c.note}});
        }
    }
    t.companions.push_back(c);
    return memo;
}

// The production index (.mdx): its tags, and its trees walked where the file is not too big.
void describeMdx(TableInfo &t, const DbfFile &dbf, const Place &place)
{
    const std::string mdx = place.find(".mdx");
    if (dbf.tableFlags() != 1 && mdx.empty())
        return;
    CompanionInfo c = companionFile(t, "index", mdx, place.parts.stem + ".MDX", Finding::MdxMissing);
    if (!mdx.empty()) {
        addTags(t, c, MdxIndex::readTags(mdx), dbf);
        if (c.state == CompanionInfo::Found && sizeOf(mdx) <= kMdxWholeLimit) {
            try {
                MdxIndex index(mdx, false);
                for (int i = 0; i < index.tagCount(); ++i)
                    index.walk(i);
                if (const std::string problem = index.pageCountProblem(); !problem.empty()) {
                    c.state = CompanionInfo::Damaged;
                    c.note = problem;
                }
            } catch (const Error &e) {
                c.state = CompanionInfo::Damaged;
                c.note = e.detail();
            }
        }
        if (c.state == CompanionInfo::Damaged)
            addFinding(t, {Finding::IndexDamaged, {c.file, c.note}});
    }
    t.companions.push_back(c);
}

// The structural compound index (.cdx) of the FoxPro family.
void describeCdx(TableInfo &t, const DbfFile &dbf, const Place &place, const std::string &cdx)
{
    if (!(dbf.tableFlags() & 0x01) && cdx.empty())
        return;
    CompanionInfo c = companionFile(t, "index", cdx, place.parts.stem + ".CDX", Finding::CdxMissing);
    if (!cdx.empty()) {
        addTags(t, c, CdxIndex::readTags(cdx), dbf);
        if (c.state == CompanionInfo::Damaged)
            addFinding(t, {Finding::IndexDamaged, {c.file, c.note}});
    }
    t.companions.push_back(c);
}

// A single-key index file's reader, by its extension (lower case, with its dot); null for others.
using SingleReader = SingleIndex (*)(const std::string &, bool);
SingleReader singleReaderFor(const std::string &extension)
{
    if (extension == ".ndx")
        return &NdxIndex::read;
    if (extension == ".ntx")
        return &NtxIndex::read;
    if (extension == ".idx")
        return &IdxIndex::read;
    return nullptr;
}

// The single-key index files (.ndx, .ntx, .idx) of the table. They do not name their table, so
// one goes with it when
//   - its name is the table's with another extension (CUSTOMER.NDX for CUSTOMER.DBF), or
//   - no table of the folder has its name, and every field its key expression names (see
//     indexcheck::namesIn) is a field of this table: an index named after its key (CUSTNAME.NTX)
//     goes with every table that has the fields.
// Each is walked whole (up to a size) and, where its key is a plain field list, checked against
// the records.
void describeSingleIndexes(TableInfo &t, const DbfFile &dbf, const Place &place)
{
    const std::string tableStem = asciiLower(place.parts.stem);
    // The folder's files of those kinds in name order, taken from its listing by extension (a
    // folder of thousands of tables is not gone through again for each).
    FolderFiles::Files candidates;
    for (const char *extension : {".idx", ".ndx", ".ntx"}) {
        const FolderFiles::Files &files = place.files.withExtension(extension);
        candidates.insert(candidates.end(), files.begin(), files.end());
    }
    std::sort(candidates.begin(), candidates.end());
    for (const auto &[lower, entry] : candidates) {
        const size_t dot = lower.find_last_of('.');
        const SingleReader read = singleReaderFor(lower.substr(dot));
        const std::string stem = entry.substr(0, dot);
        const std::string path = place.parts.folder + entry;
        if (lower.substr(0, dot) != tableStem) {
            if (!place.files.find(stem + ".dbf").empty())
                continue;
            const std::vector<std::string> names = indexcheck::namesIn(read(path, false).tag.expression);
            if (names.empty() ||
                !std::all_of(names.begin(), names.end(), [&dbf](const std::string &n) { return dbf.fieldIndex(n) >= 0; }))
                continue;
        }
        const SingleIndex index = read(path, sizeOf(path) <= kMdxWholeLimit);
        CompanionInfo c;
        c.kind = "index";
        c.file = entry;
        t.indexTags.push_back({entry, index.tag.name.empty() ? stem : index.tag.name, index.tag.expression,
                               index.tag.descending, index.tag.unique, index.tag.filter,
                               keyFields(index.tag.expression, dbf)});
        const std::vector<int> fields = indexcheck::plainFields(index.tag.expression, dbf);
        if (index.damage) {
            c.state = CompanionInfo::Damaged;
            c.note = findingText(*index.damage);
            addFinding(t, {Finding::IndexDamaged, {c.file, c.note}});
        } else {
            for (const Finding &f : indexcheck::check(index, entry, dbf, fields))
                addFinding(t, f);
        }
        t.companions.push_back(c);
    }
}

// The .cpg beside the table; its text (empty when there is none).
std::string describeCpg(TableInfo &t, const Place &place)
{
    const std::string cpg = place.find(".cpg");
    if (cpg.empty())
        return {};
    CompanionInfo c;
    c.kind = "cpg";
    c.file = fileNameOf(cpg);
    const std::string text = DbfFile::cpgFileText(cpg);
    if (codepage::fromCpgText(text) == 0) {
        c.state = CompanionInfo::Damaged;
        c.note = findingText({Finding::CpgUnknown, {text}});
    }
    t.companions.push_back(c);
    return text;
}

// The header's numbers against the file's length and the fields' widths.
void checkHeader(TableInfo &t, const DbfFile &dbf)
{
    if (t.fields.empty())
        addFinding(t, {Finding::NoFields, {}});
    if (dbf.isDbase2())
        return;
    const int64_t headerLength = dbf.headerLength(), recordLength = dbf.recordLength(), stated = dbf.statedCount();
    const int64_t fileSize = t.fileSize.value_or(0);
    if (!dbf.descriptorsEnded())
        addFinding(t, {Finding::NoFieldsEnd, {}});
    int64_t used = 1;
    for (const FieldInfo &f : t.fields)
        used += f.width;
    if (used < recordLength)
        addFinding(t, {Finding::RecordLongerThanFields, {std::to_string(recordLength), std::to_string(used)}});
    if (recordLength > 0) {
        const int64_t fitting = std::max<int64_t>(0, (fileSize - headerLength) / recordLength);
        if (stated > fitting)
            addFinding(t, {Finding::CountBeyondFile, {std::to_string(stated), std::to_string(fitting)}});
        const int64_t after = fileSize - headerLength - stated * recordLength;
        // One byte after the records is the end-of-file mark, even where records are of one byte.
        if (stated <= fitting && after >= recordLength && after > 1)
            addFinding(t, {Finding::BytesAfterRecords, {std::to_string(after)}});
        if (stated <= fitting && after == 0)
            addFinding(t, {Finding::NoEndOfFile, {}});
    }
}

// The records: how many are marked deleted, and how many memo pointers lead past the memo file.
void checkRecords(TableInfo &t, const DbfFile &dbf, const MemoFacts &memo)
{
    const FieldDefs &defs = dbf.fields();
    std::vector<int> memoFieldsAt;
    for (size_t i = 0; i < defs.size(); ++i)
        if (DbfFile::isMemoKind(defs[i].nativeType, dbf.isVisualFoxPro()))
            memoFieldsAt.push_back(int(i));
    // Past the end: the block starts at or after the memo file's size.
    const uint64_t blocks = memo.block > 0 ? (uint64_t(std::max<int64_t>(memo.size, 0)) + uint64_t(memo.block) - 1) / uint64_t(memo.block) : 0;
    int64_t deleted = 0, badMemo = 0, firstBadMemo = 0;
    try {
        const int64_t records = dbf.recordCount();
        for (int64_t r = 0; r < records; ++r) {
            if (dbf.isDeleted(r))
                ++deleted;
            if (memo.block <= 0)
                continue;
            for (int i : memoFieldsAt) {
                // A pointer that is not a number is the value's to tell (it says it is damaged).
                const uint64_t block = dbf.memoPointer(r, i).value_or(0);
                if (block != 0 && block >= blocks && badMemo++ == 0)
                    firstBadMemo = r + 1;
            }
        }
        t.deletedRecords = deleted;
    } catch (const Error &e) {
        addFinding(t, saidBy(e));
    }
    if (badMemo > 0)
        addFinding(t, {Finding::MemoPointersPastEnd, {std::to_string(badMemo), std::to_string(firstBadMemo)}});
}

} // namespace

void dbase(TableInfo &t, const DbfFile &dbf, int forced)
{
    t.format = "dBASE";
    const uint8_t v = dbf.version();
    t.versionByte = v;
    t.level = dbf.isDbase2() ? "dBASE II" : "";
    t.headerRecords = dbf.statedCount();
    t.headerLength = dbf.headerLength();
    t.recordLength = dbf.recordLength();
    t.fileRecords = dbf.recordCount();
    if (const DbfFile::Stamp date = dbf.lastUpdate(); date.year) {
        if (date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31) {
            char b[16];
            std::snprintf(b, sizeof b, "%04d-%02d-%02d", date.year, date.month, date.day);
            t.lastUpdate = b;
        } else {
            addFinding(t, {Finding::BadUpdateDate,
                           {std::to_string(date.day), std::to_string(date.month), std::to_string(date.year)}});
        }
    }
    t.encrypted = dbf.encrypted();
    const FieldHints hints = describeFields(t, dbf);

    const PathParts parts = splitPath(t.path);
    const Place place{parts, FolderFiles(parts.folder)};
    const std::string cdx = place.find(".cdx");
    if (!dbf.isDbase2())
        t.level = dbaseLevel(v, !cdx.empty(), dbf.tableFlags() == 1, dbf.languageDriver(), hints.clipperWidths,
                             hints.binaryFields);
    // The FoxPro family keeps its indexes in .cdx; so does a table of version 3 that has a .cdx.
    const bool fox = dbf.isFoxProFamily() || t.level == "FoxPro 2";
    const MemoFacts memo = describeMemo(t, dbf, place);
    if (fox)
        describeCdx(t, dbf, place, cdx);
    else
        describeMdx(t, dbf, place);
    describeSingleIndexes(t, dbf, place);
    const std::string cpgText = describeCpg(t, place);

    t.codePage = dbf.codePageVerdict(forced, cpgText);
    t.codePageKnown = true;
    checkHeader(t, dbf);
    checkRecords(t, dbf, memo);
}

} // namespace tables::describe
