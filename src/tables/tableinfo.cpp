#include "tableinfo.h"

#include "bytes.h"
#include "cdxindex.h"
#include "codepage.h"
#include "dbffile.h"
#include "error.h"
#include "file.h"
#include "finding.h"
#include "mdxindex.h"
#include "memofile.h"
#include "paradoxfile.h"
#include "paradoxfile_p.h"
#include "paradoxlayout.h"
#include "probe.h"
#include "recordsource.h"
#include "transliterate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace tables {

namespace {

using bytes::le32;

constexpr int64_t kSampleRecords = 64;      // records whose text judges the code page
constexpr int64_t kMdxWholeLimit = 16 << 20; // bigger index files are not checked whole

std::string hex2(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
    return b;
}

std::string fileNameOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace fs = std::filesystem;
using FileTime = fs::file_time_type;

// A file time on the system clock. Where the library cannot convert between the clocks, the
// distance between their epochs is measured once, to the whole second.
std::chrono::system_clock::time_point systemTime(FileTime t)
{
    using namespace std::chrono;
    if constexpr (requires { FileTime::clock::to_sys(t); }) {
        return time_point_cast<system_clock::duration>(FileTime::clock::to_sys(t));
    } else {
        static const seconds offset = [] {
            const auto file = duration_cast<milliseconds>(FileTime::clock::now().time_since_epoch());
            const auto system = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
            return round<seconds>(system - file);
        }();
        return system_clock::time_point(duration_cast<system_clock::duration>(t.time_since_epoch() + offset));
    }
}

// "YYYY-MM-DDTHH:MM:SSZ", the seconds cut (not rounded) as the system shows them.
std::string isoUtc(FileTime t)
{
    using namespace std::chrono;
    const auto time = floor<seconds>(systemTime(t));
    const auto day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(time - day);
    char b[40];
    std::snprintf(b, sizeof b, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(clock.hours().count()), int(clock.minutes().count()),
                  int(clock.seconds().count()));
    return b;
}

int64_t sizeOf(const std::string &path)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(fsPath(path), ec);
    return ec ? -1 : int64_t(size);
}

// Reads up to `n` bytes from the start of a file; empty when it cannot be read.
std::vector<uint8_t> head(const std::string &path, size_t n)
{
    return Probe(path).read(n);
}

// The regular files of a folder by their lower-case names, kept per folder while its modification
// time stays the same: the tables of one folder list it once, and looking up a table's companion
// files in any letter case costs no system call. Each thread that describes tables keeps its own.
struct Listing {
    int64_t mtime = -1;
    std::vector<std::pair<std::string, std::string>> files; // (lower-case name, name), sorted
};

const Listing &listing(const std::string &folder)
{
    thread_local std::map<std::string, Listing> cache;
    const std::string dir = folder.empty() ? "." : folder;
    std::error_code ec;
    const FileTime changed = fs::last_write_time(fsPath(dir), ec);
    // A folder whose time cannot be read is listed afresh each time: a kept listing could not be
    // known to be current.
    const int64_t mtime = ec ? -2 : int64_t(changed.time_since_epoch().count());
    if (cache.size() > 64)
        cache.clear();
    Listing &l = cache[dir];
    if (l.mtime != mtime || mtime == -2) {
        l.mtime = mtime;
        l.files.clear();
        // Links count as what they lead to; an entry that vanishes or cannot be looked at is left out.
        for (fs::directory_iterator it(fsPath(dir), ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code entryError;
            if (it->is_regular_file(entryError)) {
                const std::string name = utf8Path(it->path().filename());
                l.files.emplace_back(asciiLower(name), name);
            }
        }
        std::sort(l.files.begin(), l.files.end());
    }
    return l;
}

// The file beside a table named `stem + ext` in any letter case (the spelling as given first);
// the whole path, or empty.
std::string companion(const Listing &l, const std::string &folder, const std::string &stem, const std::string &ext)
{
    const std::string lower = asciiLower(stem + ext);
    auto it = std::lower_bound(l.files.begin(), l.files.end(), std::make_pair(lower, std::string()));
    std::string found;
    for (; it != l.files.end() && it->first == lower; ++it) {
        if (found.empty() || it->second == stem + ext)
            found = it->second;
    }
    return found.empty() ? found : folder + found;
}

// Calls `each` with every code point of UTF-8 text (a byte that starts no valid sequence gives
// U+FFFD).
template <typename Each>
void forEachCodePoint(std::string_view s, Each each)
{
    for (size_t i = 0; i < s.size();) {
        const size_t n = codepage::utf8Length(s, i);
        each(n ? codepage::decodeUtf8(s.substr(i), n) : char32_t(0xFFFD));
        i += n ? n : 1;
    }
}

// A letter of the alphabets our tables are written in: Latin with accents, Greek, and the
// Cyrillic of Russian, Ukrainian and Belarusian (not the Serbian and Macedonian letters, which
// a wrong code page makes of Russian text).
bool isLetter(char32_t c)
{
    if (c >= 0xC0 && c <= 0x24F)
        return c != 0xD7 && c != 0xF7;
    if (c >= 0x386 && c <= 0x3FF)
        return true;
    if (c >= 0x410 && c <= 0x44F)
        return true;
    switch (c) {
    case 0x401: case 0x451: case 0x404: case 0x454: case 0x406: case 0x456: case 0x407: case 0x457:
    case 0x40E: case 0x45E: case 0x490: case 0x491:
        return true;
    default:
        return false;
    }
}

void judgeLetters(CodePageVerdict &v, const std::string &decoded)
{
    forEachCodePoint(decoded, [&v](char32_t c) {
        if (c < 0x80)
            return;
        ++v.lettersChecked;
        if (isLetter(c))
            ++v.lettersFit;
    });
}

// The highest value an autoincrement field holds in the records the file has; 0 when none.
int64_t highestValue(const RecordSource &source, int field)
{
    int64_t high = 0;
    try {
        const int64_t n = source.recordCount();
        for (int64_t r = 0; r < n; ++r) {
            const Value v = source.value(r, field);
            if (v.kind == Value::Kind::Integer)
                high = std::max(high, v.integer);
        }
    } catch (const Error &) {
    }
    return high;
}

void addFinding(TableInfo &t, const Finding &finding)
{
    const std::string f = findingSentence(finding);
    if (std::find(t.findings.begin(), t.findings.end(), f) == t.findings.end())
        t.findings.push_back(f);
}

// What a reader's exception says is wrong, without the file's name.
Finding saidBy(const std::exception &e)
{
    const auto *error = dynamic_cast<const Error *>(&e);
    return {Finding::Said, {error ? error->detail() : std::string(e.what())}};
}

// The file's size and modification time.
void fileFacts(TableInfo &t)
{
    const fs::path path = fsPath(t.path);
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (!ec)
        t.fileSize = int64_t(size);
    const FileTime changed = fs::last_write_time(path, ec);
    if (!ec)
        t.fileTime = isoUtc(changed);
}

// ---------------------------------------------------------------- dBASE family

bool visualFoxPro(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }
bool foxProFamily(uint8_t v) { return visualFoxPro(v) || v == 0xF5 || v == 0xFB; }
bool isMemoKind(char type, bool vfp) { return type == 'M' || type == 'G' || type == 'P' || type == 'W' || (type == 'B' && !vfp); }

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

// An index file's tags as its reader read them; what stopped the reader makes it damaged.
void addTags(TableInfo &t, CompanionInfo &c, const IndexTagList &list)
{
    for (const IndexTag &tag : list.tags)
        t.indexTags.push_back({c.file, tag.name, tag.expression, tag.descending, tag.unique, tag.filter});
    if (list.damage) {
        c.state = CompanionInfo::Damaged;
        c.note = findingText(*list.damage);
    }
}

void describeDbase(TableInfo &t, const DbfFile &dbf, int forced)
{
    t.format = "dBASE";
    const uint8_t v = dbf.version();
    t.versionByte = v;
    const int64_t fileSize = t.fileSize.value_or(0);
    const bool vfp = dbf.isVisualFoxPro();
    const bool level7 = dbf.isLevel7();
    const bool dbase2 = dbf.isDbase2();
    const PathParts parts = splitPath(t.path);
    const std::string folder = parts.folder, stem = parts.stem;
    const Listing &files = listing(folder);

    const int64_t headerLength = dbf.headerLength();
    const int64_t recordLength = dbf.recordLength();
    const int64_t stated = dbf.statedCount();
    const std::vector<DbfFile::Descriptor> &raw = dbf.descriptors();
    t.level = dbase2 ? "dBASE II" : "";
    t.headerRecords = stated;
    t.headerLength = headerLength;
    t.recordLength = recordLength;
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
    const uint8_t flags28 = dbf.tableFlags();
    const uint8_t ldid = dbf.languageDriver();

    // Fields: the reader's decoded names and widths, in descriptor order; VFP system columns
    // (which the reader does not present) from their descriptors.
    const FieldDefs &defs = dbf.fields();
    t.fields.reserve(raw.size());
    size_t next = 0;
    bool clipperWidths = false, binaryFields = false;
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
            clipperWidths = true;
        if (!vfp && (d.nativeType == 'B' || d.nativeType == 'G'))
            binaryFields = true;
        if (vfp && r.autoIncrement()) {
            f.autoIncrement = true;
            f.autoNext = int64_t(r.autoNext);
            f.autoStep = int64_t(r.autoStep);
        } else if (d.nativeType == '+') {
            // dBASE 7 keeps the next value in the descriptor; some writers leave it 0.
            f.autoIncrement = true;
            f.autoNext = std::max<int64_t>(level7 ? int64_t(r.autoNext) : 0, highestValue(dbf, int(next - 1)) + 1);
            f.autoStep = 1;
        }
        t.fields.push_back(std::move(f));
    }

    // Companions.
    const bool foxFamily = foxProFamily(v);
    const std::string cdx = companion(files, folder, stem, ".cdx");
    t.level = dbase2 ? "dBASE II" : dbaseLevel(v, !cdx.empty(), flags28 == 1, ldid, clipperWidths, binaryFields);
    const bool fox = foxFamily || t.level == "FoxPro 2";
    bool memoFields = false;
    for (const FieldInfo &f : t.fields)
        memoFields = memoFields || (!f.system && isMemoKind(f.nativeCode[0], vfp));
    const std::string memoExt = fox ? ".fpt" : ".dbt";
    const std::string memoPath = companion(files, folder, stem, memoExt);
    int64_t memoBlock = 0, memoSize = 0;
    if (memoFields || !memoPath.empty()) {
        CompanionInfo c;
        c.kind = "memo";
        c.file = memoPath.empty() ? stem + (parts.extension == ".DBF" || stem == asciiUpper(stem) ? asciiUpper(memoExt) : memoExt)
                                  : fileNameOf(memoPath);
        if (memoPath.empty()) {
            c.state = CompanionInfo::Missing;
            addFinding(t, {Finding::MemoFileMissing, {c.file}});
        } else {
            try {
                MemoFile m(memoPath, fox ? MemoFile::Fpt : v == 0x83 ? MemoFile::DbtIII : MemoFile::DbtIV);
                memoBlock = m.blockSize();
                memoSize = sizeOf(memoPath);
            } catch (const Error &e) {
                c.state = CompanionInfo::Damaged;
                c.note = e.detail();
                addFinding(t, {Finding::MemoFileDamaged, {c.file, c.note}});
            }
        }
        t.companions.push_back(c);
    }
    const std::string mdx = companion(files, folder, stem, ".mdx");
    if (!fox && (flags28 == 1 || !mdx.empty())) {
        CompanionInfo c;
        c.kind = "index";
        c.file = mdx.empty() ? stem + ".MDX" : fileNameOf(mdx);
        if (mdx.empty()) {
            c.state = CompanionInfo::Missing;
            addFinding(t, {Finding::MdxMissing, {c.file}});
        } else {
            addTags(t, c, MdxIndex::readTags(mdx));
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
    if (fox && ((flags28 & 0x01) || !cdx.empty())) {
        CompanionInfo c;
        c.kind = "index";
        c.file = cdx.empty() ? stem + ".CDX" : fileNameOf(cdx);
        if (cdx.empty()) {
            c.state = CompanionInfo::Missing;
            addFinding(t, {Finding::CdxMissing, {c.file}});
        } else {
            addTags(t, c, CdxIndex::readTags(cdx));
            if (c.state == CompanionInfo::Damaged)
                addFinding(t, {Finding::IndexDamaged, {c.file, c.note}});
        }
        t.companions.push_back(c);
    }
    const std::string cpg = companion(files, folder, stem, ".cpg");
    std::string cpgText;
    if (!cpg.empty()) {
        CompanionInfo c;
        c.kind = "cpg";
        c.file = fileNameOf(cpg);
        std::vector<uint8_t> b = head(cpg, 63);
        cpgText.assign(b.begin(), b.end());
        while (!cpgText.empty() && (cpgText.back() == '\n' || cpgText.back() == '\r' || cpgText.back() == ' '))
            cpgText.pop_back();
        if (codepage::fromCpgText(cpgText) == 0) {
            c.state = CompanionInfo::Damaged;
            c.note = findingText({Finding::CpgUnknown, {cpgText}});
        }
        t.companions.push_back(c);
    }

    // The code page and where it came from. The reader's choice is asked for only where there is
    // text outside ASCII for it to decide (a table of ASCII text reads the same in any of them).
    CodePageVerdict &cp = t.codePage;
    std::string sample;
    for (const FieldDef &d : defs)
        sample += d.name + ' ';
    std::string rawSample;
    const int64_t records = t.fileRecords.value_or(0);
    try {
        for (int64_t r = 0; r < std::min(records, kSampleRecords); ++r)
            for (size_t i = 0; i < defs.size(); ++i)
                if ((defs[i].nativeType == 'C' || defs[i].nativeType == 'V') && !defs[i].binary)
                    rawSample.append(dbf.rawField(r, int(i))).push_back(' ');
    } catch (const Error &) {
    }
    const bool ascii = std::all_of(sample.begin(), sample.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
                       std::all_of(rawSample.begin(), rawSample.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string driverName = dbf.driverName();
    if (!ascii || forced > 0) {
        cp.codePage = dbf.codePage();
    } else {
        cp.codePage = level7 ? codepage::fromDriverName(driverName) : 0;
        if (cp.codePage == 0)
            cp.codePage = codepage::fromLanguageDriver(ldid);
        if (cp.codePage == 0 && !cpgText.empty())
            cp.codePage = codepage::fromCpgText(cpgText);
        if (cp.codePage == 0)
            cp.codePage = codepage::localeDefault();
    }
    sample += codepage::toUtf8(rawSample, cp.codePage);
    judgeLetters(cp, sample);
    if (forced > 0) {
        cp.source = CodePageVerdict::User;
    } else if (level7 && codepage::fromDriverName(driverName) != 0) {
        cp.source = CodePageVerdict::Header;
        cp.mark = driverName;
    } else if (codepage::fromLanguageDriver(ldid) != 0) {
        cp.source = CodePageVerdict::Header;
        cp.mark = hex2(ldid);
    } else if (!cpgText.empty() && codepage::fromCpgText(cpgText) != 0) {
        cp.source = CodePageVerdict::CpgFile;
        cp.mark = cpgText;
    } else if (codepage::guessCyrillic(rawSample) != 0 || cp.lettersChecked > 0) {
        cp.source = codepage::guessCyrillic(rawSample) != 0 || cp.codePage != codepage::localeDefault()
                        ? CodePageVerdict::Text : CodePageVerdict::Locale;
    } else {
        cp.source = CodePageVerdict::Locale;
    }
    t.codePageKnown = true;

    if (t.fields.empty())
        addFinding(t, {Finding::NoFields, {}});
    // Health of the record area.
    if (!dbase2) {
        if (!dbf.descriptorsEnded())
            addFinding(t, {Finding::NoFieldsEnd, {}});
        int64_t used = 1;
        for (const FieldInfo &f : t.fields)
            used += f.width;
        if (used < recordLength)
            addFinding(t, {Finding::RecordLongerThanFields, {std::to_string(recordLength), std::to_string(used)}});
    }
    if (recordLength > 0 && !dbase2) {
        const int64_t fitting = std::max<int64_t>(0, (fileSize - headerLength) / recordLength);
        if (stated > fitting)
            addFinding(t, {Finding::CountBeyondFile, {std::to_string(stated), std::to_string(fitting)}});
        const int64_t after = fileSize - headerLength - stated * recordLength;
        // One byte after the records is the end-of-file mark, even where records are of one byte.
        if (stated <= fitting && after >= recordLength && after > 1)
            addFinding(t, {Finding::BytesAfterRecords, {std::to_string(after)}});
        if (stated <= fitting && after == 0 && !dbase2)
            addFinding(t, {Finding::NoEndOfFile, {}});
    }
    int64_t deleted = 0;
    constexpr uint64_t kFarBlock = uint64_t(1) << 40;
    int64_t badMemo = 0, firstBadMemo = 0;
    std::vector<size_t> memoFieldsAt;
    for (size_t i = 0; i < defs.size(); ++i)
        if (isMemoKind(defs[i].nativeType, vfp))
            memoFieldsAt.push_back(i);
    try {
        for (int64_t r = 0; r < records; ++r) {
            if (dbf.isDeleted(r))
                ++deleted;
            if (memoBlock <= 0)
                continue;
            for (size_t i : memoFieldsAt) {
                const std::string b = dbf.rawField(r, int(i));
                uint64_t block = 0;
                if (b.size() == 4) {
                    block = le32(reinterpret_cast<const uint8_t *>(b.data()));
                } else {
                    bool digits = false;
                    for (char ch : b) {
                        if (ch >= '0' && ch <= '9') {
                            block = block * 10 + uint64_t(ch - '0');
                            digits = true;
                            if (block > kFarBlock)
                                break; // past any memo file; more digits would overflow
                        } else if (digits && ch != ' ') {
                            break;
                        }
                    }
                }
                // Past the end: the block starts at or after the file's size.
                if (block != 0 && block >= (uint64_t(std::max<int64_t>(memoSize, 0)) + uint64_t(memoBlock) - 1) / uint64_t(memoBlock)) {
                    if (badMemo++ == 0)
                        firstBadMemo = r + 1;
                }
            }
        }
        t.deletedRecords = deleted;
    } catch (const Error &e) {
        addFinding(t, saidBy(e));
    }
    if (badMemo > 0)
        addFinding(t, {Finding::MemoPointersPastEnd, {std::to_string(badMemo), std::to_string(firstBadMemo)}});
}

// ---------------------------------------------------------------- Paradox

std::string paradoxLevel(int versionId)
{
    if (versionId == 3)
        return "Paradox 3.0";
    if (versionId == 4)
        return "Paradox 3.5";
    if (versionId <= 9)
        return "Paradox 4.x";
    if (versionId <= 11)
        return "Paradox 5.x";
    return "Paradox 7.x";
}

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void describeParadox(TableInfo &t, const ParadoxFile &px, int forced)
{
    t.format = "Paradox";
    const int64_t fileSize = t.fileSize.value_or(0);
    const int headerSize = px.headerSize();
    const int versionId = px.versionByte();
    t.versionByte = versionId;
    t.level = paradoxLevel(versionId);
    t.headerLength = headerSize;
    t.recordLength = px.recordSize();
    t.blockSize = int64_t(px.blockSize());
    t.headerRecords = px.headerRecords();
    t.fileRecords = px.recordCount();
    t.encrypted = px.encrypted();
    const bool keyed = px.keyed();
    const int keyFields = px.keyFieldCount();
    const uint32_t autoInc = px.lastAutoIncrement();

    const FieldDefs &defs = px.fields();
    for (size_t i = 0; i < defs.size(); ++i) {
        const FieldDef &d = defs[i];
        const uint8_t code = uint8_t(d.nativeType);
        FieldInfo f;
        f.number = int(i) + 1;
        f.name = d.name;
        f.type = d.type;
        const char letter = paradoxTypeLetter(code);
        f.nativeCode = letter ? std::string(1, letter) : hex2(code);
        f.nativeName = paradoxTypeName(code);
        f.width = d.width;
        f.decimals = d.decimals;
        f.offset = d.offset;
        f.binary = code == paradox::tcBytes || code == paradox::tcBlob || code == paradox::tcOle || code == paradox::tcGraphic;
        if (code == paradox::tcAutoInc) {
            // The header keeps the last value given; some writers leave it 0.
            f.autoIncrement = true;
            f.autoNext = std::max<int64_t>(autoInc, highestValue(px, int(i))) + 1;
            f.autoStep = 1;
        }
        f.key = int(i) < keyFields;
        if (f.key)
            t.keyFields.push_back(f.name);
        t.fields.push_back(f);
    }

    // Code page.
    CodePageVerdict &cp = t.codePage;
    cp.codePage = px.codePage();
    const int stated = px.headerCodePage();
    std::string sample, rawSample;
    for (const FieldDef &d : defs)
        sample += d.name + ' ';
    {
        try {
            for (int64_t r = 0; r < std::min(px.recordCount(), kSampleRecords); ++r)
                for (size_t i = 0; i < defs.size(); ++i)
                    if (uint8_t(defs[i].nativeType) == paradox::tcAlpha) {
                        const Value v = px.value(r, int(i));
                        if (v.kind == Value::Kind::Text)
                            sample += v.text + ' ';
                    }
        } catch (const Error &) {
        }
    }
    judgeLetters(cp, sample);
    rawSample = codepage::fromUtf8(sample, cp.codePage);
    if (forced > 0) {
        cp.source = CodePageVerdict::User;
    } else if (stated != 0) {
        cp.source = CodePageVerdict::Header;
        cp.mark = std::to_string(stated);
    } else if (codepage::guessCyrillic(rawSample) != 0) {
        cp.source = CodePageVerdict::Text;
    } else {
        cp.source = CodePageVerdict::Locale;
    }
    t.codePageKnown = true;

    // Findings the reader made while walking the blocks (the password note is a fact, not damage).
    for (const Finding &f : px.damage())
        if (f.kind != Finding::PxPasswordLocked && f.kind != Finding::PxMbMissing)
            addFinding(t, f);
    if (px.blockSize() > 0 && (fileSize - headerSize) % px.blockSize() != 0)
        addFinding(t, {Finding::PartialLastBlock, {std::to_string(px.blockSize())}});

    // Companions: primary index, BLOB file, validity, secondary indexes, view and family files.
    const PathParts parts = splitPath(t.path);
    const Listing &files = listing(parts.folder);
    const bool upper = parts.extension == ".db" && fileNameOf(t.path).find(".DB") != std::string::npos;
    auto expected = [&](const std::string &ext) { return parts.stem + (upper ? asciiUpper(ext) : ext); };
    bool blobs = std::any_of(defs.begin(), defs.end(), [](const FieldDef &d) { return paradox::isBlob(uint8_t(d.nativeType)); });
    const std::string pxPath = companion(files, parts.folder, parts.stem, ".px");
    if (keyed || !pxPath.empty()) {
        CompanionInfo c;
        c.kind = "primary-index";
        c.file = pxPath.empty() ? expected(".px") : fileNameOf(pxPath);
        if (pxPath.empty()) {
            c.state = CompanionInfo::Missing;
            addFinding(t, {Finding::PrimaryIndexMissing, {c.file}});
        } else {
            if (paradox::readIndexHeader(pxPath).fileType != paradox::layout::kPrimaryIndex) {
                c.state = CompanionInfo::Damaged;
                c.note = findingText({Finding::NotPrimaryIndex, {}});
                addFinding(t, {Finding::PrimaryIndexDamaged, {c.file}});
            }
        }
        t.companions.push_back(c);
    }
    const std::string mbPath = companion(files, parts.folder, parts.stem, ".mb");
    if (blobs || !mbPath.empty()) {
        CompanionInfo c;
        c.kind = "blob";
        c.file = mbPath.empty() ? expected(".mb") : fileNameOf(mbPath);
        if (mbPath.empty()) {
            c.state = CompanionInfo::Missing;
            addFinding(t, {Finding::MbMissing, {c.file}});
        } else if (sizeOf(mbPath) < 4096) {
            c.state = CompanionInfo::Damaged;
            c.note = findingText({Finding::MbShorterThanHeader, {}});
            addFinding(t, {Finding::MbDamaged, {c.file}});
        }
        t.companions.push_back(c);
    }
    const std::string lowerStem = asciiLower(parts.stem) + ".";
    for (auto it = std::lower_bound(files.files.begin(), files.files.end(), std::make_pair(lowerStem, std::string()));
         it != files.files.end() && it->first.compare(0, lowerStem.size(), lowerStem) == 0; ++it) {
        const std::string &entry = it->second;
        const size_t dot = entry.find_last_of('.');
        if (dot + 1 != lowerStem.size())
            continue;
        const std::string ext = asciiLower(entry.substr(dot + 1));
        CompanionInfo c;
        c.file = entry;
        if (ext == "val")
            c.kind = "validity";
        else if (ext == "tv")
            c.kind = "view";
        else if (ext == "fam")
            c.kind = "family";
        else if (ext.size() == 3 && (ext[0] == 'x' || ext[0] == 'y') &&
                 ((hexDigit(ext[1]) && hexDigit(ext[2])) || (ext[1] == 'g' && hexDigit(ext[2]))))
            c.kind = "secondary-index";
        else
            continue;
        if (c.kind == "secondary-index") {
            const paradox::IndexHeader b = paradox::readIndexHeader(parts.folder + entry);
            const bool xFile = ext[0] == 'x';
            const auto oneOf = [&b](const auto &types) {
                return std::find(std::begin(types), std::end(types), b.fileType) != std::end(types);
            };
            const bool fits = xFile ? oneOf(paradox::layout::kSecondaryX) : oneOf(paradox::layout::kSecondaryY);
            if (!fits) {
                c.state = CompanionInfo::Damaged;
                c.note = findingText({Finding::NotSecondaryIndex, {}});
                addFinding(t, {Finding::SecondaryIndexDamaged, {entry}});
            } else if (xFile && ext[1] != 'g') {
                const int field = b.field;
                IndexTagInfo tag;
                tag.file = entry;
                tag.name = entry.substr(dot + 1);
                if (field >= 1 && size_t(field) <= defs.size())
                    tag.expression = defs[size_t(field - 1)].name;
                t.indexTags.push_back(tag);
            }
        }
        t.companions.push_back(c);
    }
}

} // namespace

std::string dbaseTypeName(char letter, bool vfp)
{
    switch (letter) {
    case 'C': return "Character";
    case 'V': return "Varchar";
    case 'N': return "Numeric";
    case 'F': return "Float";
    case 'D': return "Date";
    case 'L': return "Logical";
    case 'M': return "Memo";
    case 'B': return vfp ? "Double" : "Binary";
    case 'G': return "General (OLE)";
    case 'P': return "Picture";
    case 'W': return "Blob";
    case 'Q': return "Varbinary";
    case 'Y': return "Currency";
    case 'T': return "DateTime";
    case '@': return "Timestamp";
    case 'I': return "Integer";
    case '+': return "Autoincrement";
    case 'O': return "Double";
    case '0': return "NullFlags";
    default: return "Unknown";
    }
}

char paradoxTypeLetter(uint8_t code)
{
    switch (code) {
    case paradox::tcAlpha: return 'A';
    case paradox::tcDate: return 'D';
    case paradox::tcShort: return 'S';
    case paradox::tcLong: return 'I';
    case paradox::tcMoney: return '$';
    case paradox::tcNumber: return 'N';
    case paradox::tcLogical: return 'L';
    case paradox::tcMemo: return 'M';
    case paradox::tcBlob: return 'B';
    case paradox::tcFmtMemo: return 'F';
    case paradox::tcOle: return 'O';
    case paradox::tcGraphic: return 'G';
    case paradox::tcTime: return 'T';
    case paradox::tcTimestamp: return '@';
    case paradox::tcAutoInc: return '+';
    case paradox::tcBcd: return '#';
    case paradox::tcBytes: return 'Y';
    default: return 0;
    }
}

std::string paradoxTypeName(uint8_t code)
{
    switch (code) {
    case paradox::tcAlpha: return "Alpha";
    case paradox::tcDate: return "Date";
    case paradox::tcShort: return "Short";
    case paradox::tcLong: return "Long Integer";
    case paradox::tcMoney: return "Money";
    case paradox::tcNumber: return "Number";
    case paradox::tcLogical: return "Logical";
    case paradox::tcMemo: return "Memo";
    case paradox::tcBlob: return "Binary";
    case paradox::tcFmtMemo: return "Formatted Memo";
    case paradox::tcOle: return "OLE";
    case paradox::tcGraphic: return "Graphic";
    case paradox::tcTime: return "Time";
    case paradox::tcTimestamp: return "Timestamp";
    case paradox::tcAutoInc: return "Autoincrement";
    case paradox::tcBcd: return "BCD";
    case paradox::tcBytes: return "Bytes";
    default: return "Unknown";
    }
}

TableInfo describeTable(const std::string &path, const RecordSource &source, int codePage)
{
    TableInfo t;
    t.path = path;
    t.folder = folderOf(path);
    t.name = fileNameOf(path);
    fileFacts(t);
    try {
        if (const auto *dbf = dynamic_cast<const DbfFile *>(&source))
            describeDbase(t, *dbf, codePage);
        else if (const auto *px = dynamic_cast<const ParadoxFile *>(&source))
            describeParadox(t, *px, codePage);
    } catch (const std::exception &e) {
        // What was learnt stays; the rest is said once.
        addFinding(t, saidBy(e));
    }
    return t;
}

TableInfo describeTable(const std::string &path, int codePage)
{
    std::unique_ptr<RecordSource> source;
    try {
        source = openRecordSource(path, ttDefault, codePage);
    } catch (const std::exception &e) {
        TableInfo t;
        t.path = path;
        t.folder = folderOf(path);
        t.name = fileNameOf(path);
        fileFacts(t);
        t.error = e.what();
        return t;
    }
    return describeTable(path, *source, codePage);
}

} // namespace tables
