/*
 * Builds a TableInfo for a table file: its path parts, size and modification time from the file
 * system, then the dBASE or Paradox description picked by the record source's actual type.
 * Findings go through addFinding, which drops one whose sentence is already listed. The describe
 * helpers serve the format describers; an exception from those keeps what was filled in and adds
 * its text as a finding. When the table cannot be opened at all, only the file facts and the error
 * text are returned.
 */
#include "tableinfo.h"

#include "dbffile.h"
#include "error.h"
#include "file.h"
#include "paradoxfile.h"
#include "paradoxfile_p.h"
#include "recordsource.h"
#include "tableinfo_p.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>

namespace tables {

namespace fs = std::filesystem;
using FileTime = fs::file_time_type;

namespace describe {

std::string fileNameOf(const std::string &path)
{
    // Only '/' separates; a path without one is returned whole.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int64_t sizeOf(const std::string &path)
{
    std::error_code ec;
    // The error_code overload makes a missing or unreadable file give -1 instead of throwing.
    const uintmax_t size = fs::file_size(fsPath(path), ec);
    return ec ? -1 : int64_t(size);
}

// The highest value an autoincrement field holds in the records the file has; 0 when none.
int64_t highestValue(const RecordSource &source, int field)
{
    // Values of any other kind, such as null, are skipped; a read that throws partway keeps the
    // highest found so far.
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

CompanionInfo companionFile(TableInfo &t, const std::string &kind, const std::string &found,
                            const std::string &expected, Finding::Kind missing)
{
    CompanionInfo c;
    c.kind = kind;
    // A missing companion is listed under the name it was expected to have, a found one by its
    // file name without the folder.
    c.file = found.empty() ? expected : fileNameOf(found);
    if (found.empty()) {
        c.state = CompanionInfo::Missing;
        addFinding(t, {missing, {c.file}});
    }
    return c;
}

// What a reader's exception says is wrong, without the file's name.
Finding saidBy(const std::exception &e)
{
    // An Error gives its detail, which leaves out the file's name; any other exception gives its
    // what() text.
    const auto *error = dynamic_cast<const Error *>(&e);
    return {Finding::Said, {error ? error->detail() : std::string(e.what())}};
}

} // namespace describe

namespace {

using describe::fileNameOf;
using describe::saidBy;

std::string folderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    // Keeps the trailing slash so a file name can be appended directly; empty when there is no
    // slash.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A file time on the system clock. Where the library cannot convert between the clocks, the
// distance between their epochs is measured once, to the whole second.
std::chrono::system_clock::time_point systemTime(FileTime t)
{
    using namespace std::chrono;
    // Decided at compile time: a clock with to_sys uses it, and the measured offset is not
    // compiled for it.
    if constexpr (requires { FileTime::clock::to_sys(t); }) {
        return time_point_cast<system_clock::duration>(FileTime::clock::to_sys(t));
    } else {
        // Measured once, on the first call, from two now() readings a moment apart; rounding to
        // seconds hides that gap. Example: system 1000.4 s and file 400.2 s past their epochs give
        // an offset of 600 s.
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
    // Flooring to seconds cuts rather than rounds; floor on days keeps a time before 1970 on its
    // own day with a positive time of day.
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

// The file's size and modification time.
void fileFacts(TableInfo &t)
{
    const fs::path path = fsPath(t.path);
    std::error_code ec;
    // Each fact is set only when its call succeeds, leaving the default otherwise; a failed size
    // does not keep the time from being read.
    const uintmax_t size = fs::file_size(path, ec);
    if (!ec)
        t.fileSize = int64_t(size);
    const FileTime changed = fs::last_write_time(path, ec);
    if (!ec)
        t.fileTime = isoUtc(changed);
}

} // namespace

// Duplicates are found by the rendered sentence, not by the Finding, and a new one is added to
// found and findings together, so the two stay the same length and in step.
void addFinding(TableInfo &t, const Finding &finding)
{
    std::string sentence = findingSentence(finding);
    if (std::find(t.findings.begin(), t.findings.end(), sentence) != t.findings.end())
        return;
    t.found.push_back(finding);
    t.findings.push_back(std::move(sentence));
}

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
    // 'B' is Double in Visual FoxPro tables and Binary otherwise.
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

// 0 for a code with no letter, which differs from every real letter.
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
        // A source of neither type gets only the file facts.
        if (const auto *dbf = dynamic_cast<const DbfFile *>(&source))
            describe::dbase(t, *dbf, codePage);
        else if (const auto *px = dynamic_cast<const ParadoxFile *>(&source))
            describe::paradox(t, *px, codePage);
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
        // Any exception here, not only Error, becomes t.error and ends the description, unlike
        // those raised while describing, which become findings.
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
