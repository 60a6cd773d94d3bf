#pragma once
// The complete structure of one table file, as a plain description: what the file is, its code
// page and where that came from, its counts and lengths, its companion files and index tags,
// what is wrong with it, and every field with its native description. Made by describeTable(),
// which never throws: a file that cannot be read gets its `error` and whatever was learnt before.
#include "codepageverdict.h"
#include "fielddef.h"
#include "finding.h"
#include "value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tables {

class RecordSource;

struct CompanionInfo {
    enum State { Found, Missing, Damaged };
    std::string kind;            // "memo", "blob", "index", "cpg", "primary-index", "secondary-index", "validity", ...
    std::string file;            // file name (as found, or as expected when missing)
    State state = Found;
    std::string note;            // what is wrong with it, in Russian; empty when all is well
};

struct IndexTagInfo {
    std::string file;            // the index file's name
    std::string name;            // tag name
    std::string expression;      // key expression
    bool descending = false;
    bool unique = false;
    std::string filter;          // FOR condition, empty when none
    // The table's fields the key is made of, in order, when the key is a plain field list (a
    // field, character fields joined by "+", a Paradox index's fields); empty otherwise.
    std::vector<std::string> fields;
};

// A value a validity check holds: its neutral text (see formatting.h) and the value itself,
// decoded in the field's own kind.
struct CheckValue {
    std::string text;
    Value value;
};

struct LookupInfo {
    std::string table;           // the lookup table's file name, as the .VAL names it
    bool allCorrespondingFields = false; // else just this field
    bool help = false;           // help and fill; else fill, no help
};

// The validity checks on one field, as the table's .VAL holds them.
struct ValidityInfo {
    bool required = false;
    std::optional<CheckValue> minimum, maximum, defaultValue;
    std::string picture;         // empty when none
    std::optional<LookupInfo> lookup;
};

// A referential-integrity rule on the table's own fields: their values must be a key of the master.
struct IntegrityInfo {
    std::string name;
    std::vector<std::string> fields;        // this table's
    std::string masterTable;                // file name, as the .VAL names it
    std::vector<std::string> masterFields;  // the master's, by name when the master could be read,
                                            // else "#n" (1-based position)
    std::string updateRule;                 // "cascade", "prohibit", or "unknown" (a value no file seen holds)
    std::string deleteRule;                 // "prohibit" (Paradox keeps no other)
    std::string index;                      // this table's secondary index keeping the rule
};

// A table whose referential-integrity rule names this one as its master.
struct DependentInfo {
    std::string table;                      // file name, as the .VAL names it
    std::string rule;
    std::vector<std::string> fields;        // the dependent's, as IntegrityInfo::masterFields
    std::string updateRule;                 // as the master's .VAL keeps it
};

struct FieldInfo {
    int number = 0;              // 1-based position among the table's descriptors
    std::string name;            // exactly as stored, decoded to UTF-8, uncut
    // As the catalogue records it (filled by the catalogue build; absent for system columns and
    // tables the build did not describe).
    bool catalogued = false;
    std::string catalogueName;   // cut to 20 characters
    std::string catalogueType;   // type label
    int catalogueSize = 0;
    FieldType type = ftUnknown;  // generic kind presented
    std::string nativeCode;      // dBASE type letter ("C") or Paradox type ("A", with byte "0x01")
    std::string nativeName;      // "Character", "Alpha" ...
    int width = 0;               // bytes in the record
    int decimals = 0;
    int offset = 0;              // in the record (dBASE: the deletion flag is byte 0)
    bool nullable = false;
    bool binary = false;
    bool system = false;         // hidden system column (Visual FoxPro _NullFlags)
    bool autoIncrement = false;
    std::optional<int64_t> autoNext;  // next value the table will give, when the file says
    std::optional<int64_t> autoStep;
    bool key = false;            // part of the primary key (keyed Paradox table)
    std::optional<ValidityInfo> validity; // Paradox: the checks its .VAL holds for it
};

struct TableInfo {
    std::string path;            // full path as given
    std::string folder;          // as picked (with its trailing separator)
    std::string name;            // file name with extension
    int number = 0;              // table number in the catalogue; 0 when the build did not number it
    std::string error;           // not empty: the table could not be read, this says why
    std::string format;          // "dBASE" or "Paradox"; empty when not known
    std::string level;           // "dBASE III+", "dBASE IV", "Visual FoxPro", "Paradox 7.x" ...
    int versionByte = -1;        // the header's version byte
    CodePageVerdict codePage;
    bool codePageKnown = false;
    std::optional<int64_t> headerRecords;   // as the header counts them
    std::optional<int64_t> fileRecords;     // as the file really holds them
    std::optional<int64_t> deletedRecords;  // dBASE: records marked deleted among fileRecords
    std::string lastUpdate;      // YYYY-MM-DD from the header, empty when none or impossible
    std::optional<int64_t> headerLength;
    std::optional<int64_t> recordLength;
    std::optional<int64_t> blockSize;       // Paradox data block
    std::optional<int64_t> fileSize;
    std::string fileTime;        // modification time, UTC, "YYYY-MM-DDTHH:MM:SSZ"
    bool encrypted = false;
    std::vector<CompanionInfo> companions;
    std::vector<IndexTagInfo> indexTags;
    std::vector<std::string> keyFields;     // keyed Paradox table: its key fields in order
    std::vector<IntegrityInfo> referentialIntegrity; // Paradox: rules on its fields (.VAL)
    std::vector<DependentInfo> dependents;  // Paradox: tables whose rules name it as master (.VAL)
    // What is wrong with the table: its findings as values, and the same as one short Russian
    // sentence each, in the same order. Added with addFinding() alone, which keeps the two in step.
    std::vector<Finding> found;
    std::vector<std::string> findings;
    std::vector<FieldInfo> fields;
};

// Describes the table at `path`; `codePage` other than 0 is the user's choice for its text.
TableInfo describeTable(const std::string &path, int codePage = 0);
// The same from a table already open in `source` (a dBASE or Paradox reader over `path`), so a
// build that has just opened the table does not open it again.
TableInfo describeTable(const std::string &path, const RecordSource &source, int codePage);

// Adds a finding to the table, as a value and as its sentence; a finding whose sentence the table
// has already is not added again.
void addFinding(TableInfo &t, const Finding &finding);

// Native type names.
std::string dbaseTypeName(char letter, bool visualFoxPro);
std::string paradoxTypeName(uint8_t code);
char paradoxTypeLetter(uint8_t code);

} // namespace tables
