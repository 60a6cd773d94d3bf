#pragma once
// What is wrong with a table or one of its companion files, as a value: a kind and the facts it
// names (file names, counts, numbers, as text). The Russian sentence is made from it in one place
// (finding.cpp); nothing reads a sentence back to learn what it says. A new kind is an entry here
// with the facts it names and its words in findingText(); a table's description gets it through
// addFinding() (tableinfo.h).
#include <string>
#include <vector>

namespace tables {

struct Finding {
    enum Kind {
        // Said by the dBASE reader.
        DbfEncrypted,            // -
        DbfCountBeyondData,      // stated, fitting
        DbfMemoMissing,          // memo file name
        DbfMemoUnreadable,       // the memo reader's message
        DbfMemoNotShown,         // what is wrong with the memo file (one of the two above, as text)
        // Said by the Paradox reader.
        PxBlockPastEnd,          // block
        PxBlockRing,             // block
        PxFileEndsInBlock,       // block
        PxBlockBadCount,         // block
        PxRecordsRead,           // read, header count
        PxPasswordLocked,        // -
        PxMbMissing,             // .mb file name
        // The description of a dBASE table.
        BadUpdateDate,           // day, month, year
        MemoFileMissing,         // memo file name
        MemoFileDamaged,         // memo file name, what
        MdxMissing,              // index file name
        CdxMissing,              // index file name
        IndexDamaged,            // index file name, what
        NoFields,                // -
        NoFieldsEnd,             // -
        RecordLongerThanFields,  // record length, bytes the fields take
        CountBeyondFile,         // stated, fitting
        BytesAfterRecords,       // bytes
        NoEndOfFile,             // -
        MemoPointersPastEnd,     // count, first record
        // The description of a Paradox table.
        PartialLastBlock,        // block size
        PrimaryIndexMissing,     // file name
        PrimaryIndexDamaged,     // file name
        MbMissing,               // file name
        MbDamaged,               // file name
        SecondaryIndexDamaged,   // file name
        // An index file against the table's records.
        IndexKeysDisagree,       // index file name, records, the first few of them
        IndexKeyCountDiffers,    // index file name, keys, records
        // What a companion file's note says.
        IndexShorterThanHeader,  // -
        IndexBadTagCount,        // count
        TagHeaderPastEnd,        // tag name
        IndexBadKeyLength,       // -
        TagDirectoryPastEnd,     // -
        TagDirectoryDamaged,     // -
        CpgUnknown,              // the .cpg text
        NotPrimaryIndex,         // -
        MbShorterThanHeader,     // -
        NotSecondaryIndex,       // -
        IndexUnknownSignature,   // signature
        IndexPagePastEnd,        // page
        IndexPageTwice,          // page
        IndexPageDamaged,        // page
        IndexTooDeep,            // -
        // Said by the .VAL reader.
        ValTooShort,             // bytes
        ValFieldListDamaged,     // -
        ValCheckPastEnd,         // check (1-based)
        ValCheckNoField,         // check, field (1-based)
        ValPartsDisagree,        // where one part ends, where the next begins (hexadecimal)
        ValIntegrityDamaged,     // -
        ValDependentsFlag,       // the value
        ValUnknownValue,         // what (genitive: "правила изменения ключа"), the value
        // The validity checks and referential integrity of a Paradox table.
        ValidityDamaged,         // file name, what (one of the reader's clauses)
        ValidityUnknown,         // file name, what (the reader's ValUnknownValue clause)
        ValidityStale,           // file name, its change count, the table's
        ValidityFieldsDiffer,    // file name
        LookupTableMissing,      // field, table
        MasterTableMissing,      // rule, table
        DependentTableMissing,   // rule, table
        DependentRuleMissing,    // rule, dependent table
        DependentRuleDiffers,    // rule, dependent table, update rule here, there (in words)
        MasterKeyMismatch,       // rule, master table
        RequiredBroken,          // field, records, the first record numbers
        RangeBroken,             // field, records, the first record numbers
        // A reader's own words, as it said them (an Error's text after the file's name).
        Said,                    // text
    };
    Kind kind;
    std::vector<std::string> args;

    bool operator==(const Finding &) const = default;
};

// The finding as a clause: lower case, no full stop ("нет признака конца файла (1Ah) ...").
std::string findingText(const Finding &f);
// The finding as a sentence of its own: the first letter upper case, a full stop at the end.
std::string findingSentence(const Finding &f);
// A reader's warning: "Файл «PATH»: clause; clause"; empty when there are none.
std::string fileWarning(const std::string &path, const std::vector<Finding> &findings);

} // namespace tables
