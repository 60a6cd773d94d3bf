#pragma once
// A dBASE-family table file: dBASE II, III+, IV, 5 and 7, FoxPro 2.x, Visual FoxPro, Clipper and
// Harbour tables are read; dBASE IV tables are also written (append, delete, empty). The layout
// on disk is described in dbflayout.h. Reading (header and field list, record cache, code page)
// is in dbfreader.cpp, value decoding per family of field kinds in dbfvalue.cpp, writing in
// dbfwriter.cpp.
#include "codepageverdict.h"
#include "file.h"
#include "finding.h"
#include "memofile.h"
#include "recordsource.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

class MemoFile;

class DbfFile : public RecordSource {
public:
    // Opens the table; writable opens it for appending and deleting (the dBASE III/IV/5 layout
    // only: asking it of dBASE II, level 7 or Visual FoxPro tables throws Error).
    // Throws Error naming the file when it is not a readable dBASE table. A `codePage` other
    // than 0 is used for the text instead of the one the table says.
    DbfFile(const std::string &path, bool writable, int codePage = 0);
    ~DbfFile() override;

    const FieldDefs &fields() const override { return fields_; }
    int64_t recordCount() const override { return count_; }
    bool isDeleted(int64_t record) const override;
    Value value(int64_t record, int field) const override { return valueOf(record, field, false); }
    Value wholeValue(int64_t record, int field) const override { return valueOf(record, field, true); }
    // Damage found on opening (a header count beyond the data), and a memo file that the
    // table needs but that is missing or unreadable.
    std::string warning() const override;
    // The same as values.
    std::vector<Finding> damage() const;

    const std::string &path() const { return file_.path(); }
    uint8_t version() const { return version_; }
    bool isDbase2() const { return dbase2_; }
    bool isLevel7() const { return level7_; }
    bool isVisualFoxPro() const { return foxPro_; }
    // FoxBASE, FoxPro 2 and Visual FoxPro: memos in a .fpt.
    bool isFoxProFamily() const { return foxPro_ || version_ == 0xF5 || version_ == 0xFB; }
    // The layout of the memo file: .fpt for the FoxPro family and for a table of version 3 with
    // a structural index (.cdx) beside it, which only FoxPro writes; a .dbt of the dBASE IV kind
    // (blocks with a length) for dBASE IV, 5 and 7; of the dBASE III kind (text ended by 0x1A,
    // 512-byte blocks) for dBASE III+ and the Clipper family (Clipper, Visual Objects' 0x87,
    // Harbour).
    MemoFile::Kind memoKind() const;
    // ".fpt" or ".dbt", as memoKind() says.
    const char *memoExtension() const;
    // The memo file beside the table in any letter case (the whole path), empty when there is none.
    std::string memoPath() const;
    uint8_t languageDriver() const { return ldid_; }
    // Level 7: the language driver the header names; empty else.
    const std::string &driverName() const { return driverName_; }
    bool productionIndexFlag() const { return mdxFlag_; }
    // The header's table flags byte as stored (0 for dBASE II): see dbflayout::kProductionIndex.
    uint8_t tableFlags() const { return tableFlags_; }
    // dBASE IV PROTECT has scrambled the records (never said of Visual FoxPro tables).
    bool encrypted() const { return encrypted_; }
    // The code page the text is read in: the user's, the header's mark (level 7's driver name,
    // else the language driver), a .cpg file beside the table, the text itself, else the locale.
    int codePage() const;
    // The same decision with its evidence, for describing the table (dbfcodepage.cpp): `forced`
    // is the user's choice (0 none), `cpgText` the text of a .cpg file beside the table.
    CodePageVerdict codePageVerdict(int forced, const std::string &cpgText) const;
    // The text of a .cpg file (its first 63 bytes, without the line end and blanks after them);
    // empty when it cannot be read.
    static std::string cpgFileText(const std::string &path);
    // The header's own numbers: its length, a record's length, the record count it states.
    int64_t headerLength() const { return headerLength_; }
    int recordLength() const { return recordLength_; }
    int64_t statedCount() const { return statedCount_; }
    // The date of last update as the header keeps it, the year made whole (dBASE writes the
    // year less 1900, FoxPro and many others its last two digits: no table was written before
    // 1980). Not checked as a calendar date; all zero when the header has none (and in dBASE II).
    struct Stamp {
        int year = 0, month = 0, day = 0;
    };
    Stamp lastUpdate() const { return lastUpdate_; }

    // Every field descriptor as stored, in order, the hidden system columns included (fields()
    // presents the others); names as stored, not decoded.
    struct Descriptor {
        std::string name;
        char type = 0;
        int length = 0;          // the width byte (Clipper's long widths are fields()' business)
        int decimals = 0;
        uint8_t flags = 0;       // Visual FoxPro
        int storedOffset = 0;    // Visual FoxPro: the offset the descriptor gives
        uint32_t autoNext = 0;   // Visual FoxPro and level 7
        int autoStep = 0;        // Visual FoxPro
        bool system() const { return (flags & 0x01) != 0; }
        bool autoIncrement() const { return (flags & 0x0C) == 0x0C; }
    };
    const std::vector<Descriptor> &descriptors() const { return descriptors_; }
    // The descriptors end in the terminator (0x0D) inside the header.
    bool descriptorsEnded() const { return descriptorsEnded_; }
    int fieldIndex(const std::string &name) const; // case-insensitive; -1 when absent

    // The stored bytes of one field of a record.
    std::string rawField(int64_t record, int field) const;
    // The block number a memo field's pointer gives: Visual FoxPro's u32, or digits with blanks
    // or NULs around them (0 for none at all); nothing when other bytes are there (the pointer is
    // damaged, and value() says so).
    std::optional<uint64_t> memoPointer(int64_t record, int field) const;
    // A field of this type letter keeps a pointer into the memo file (M, G, P, W; B outside
    // Visual FoxPro); no other byte does (0 neither).
    static bool isMemoKind(char type, bool visualFoxPro);
    // A number's exact decimal text, for copying it out without passing through a double: the
    // stored digits of N and F ("-12.50", "7", ".5" as "0.5"; a '+' dropped) and Visual FoxPro's
    // currency Y with its four decimals ("12.3400"). Empty for a blank or null cell, for stored
    // text that is not a plain decimal ("****", "1E5"), and for fields of other kinds.
    std::string decimalText(int64_t record, int field) const;
    // A record as stored (its deletion flag first, the fields at their offsets), valid until
    // the next record is asked for: for a caller that takes several fields of one record.
    const uint8_t *recordBytes(int64_t record) const { return recordPtr(record); }
    // The field as display text: character fields without trailing blanks, numbers in
    // general format (10, not 10.00), empty for an empty value.
    std::string fieldText(int64_t record, int field) const;

    // Writing. A record is built from blankRecord() with the encoders, then appended.
    std::vector<uint8_t> blankRecord() const;
    void encodeText(std::vector<uint8_t> &record, int field, const std::string &utf8) const;
    void encodeInteger(std::vector<uint8_t> &record, int field, int64_t value) const;
    int64_t append(const std::vector<uint8_t> &record); // returns the new 0-based record number
    void markDeleted(int64_t record);
    // Removes every record (the file keeps only its header).
    void removeAll();
    // Writes buffered records and deletions, then the header (count and date).
    void flush();
    // Asks the system to put what was written on the disk itself.
    void sync() { if (writable_) file_.sync(); }
    size_t bufferedBytes() const { return pending_.size(); }

private:
    Value valueOf(int64_t record, int field, bool whole) const;
    void parseHeader();
    void parseDbase2(const std::vector<uint8_t> &h);
    void setCount(int64_t stated);
    void decodeNames();
    // The code page the header's marks say (level 7's driver name, else the language driver),
    // else the one `cpgText` names; 0 when none does.
    int markedCodePage(const std::string &cpgText) const;
    bool hasMemoFields() const;
    // The text the code page is judged by when nothing marks it: the stored bytes of the text
    // fields (C and Visual FoxPro's V, each without its padding) of the first records.
    std::string textSample() const;
    const uint8_t *recordPtr(int64_t record) const;
    // The stored bytes of a field, valid until the next record is asked for.
    std::string_view fieldBytes(int64_t record, int field) const;
    MemoFile *memo() const;
    // Value decoding by family of field kinds (dbfvalue.cpp); each sets `v` for the kinds it
    // knows and returns false for the others.
    bool textKindValue(const FieldDef &f, std::string_view raw, Value &v) const;
    bool foxProValue(const FieldDef &f, const uint8_t *record, Value &v) const;
    bool level7Value(const FieldDef &f, std::string_view raw, Value &v) const;
    bool harbourValue(const FieldDef &f, std::string_view raw, Value &v) const;
    Value memoValue(const FieldDef &f, std::string_view raw, bool whole) const;
    bool nullFlag(const uint8_t *record, int bit) const; // a bit of Visual FoxPro's _NullFlags
    std::string decodeText(std::string_view bytes) const;
    void writeHeaderCount();

    File file_;
    bool writable_;
    uint8_t version_ = 0;
    uint8_t ldid_ = 0;
    bool mdxFlag_ = false;
    uint8_t tableFlags_ = 0;
    bool encrypted_ = false;
    int64_t statedCount_ = 0;
    Stamp lastUpdate_;
    std::vector<Descriptor> descriptors_;
    bool descriptorsEnded_ = false;
    bool level7_ = false;
    bool foxPro_ = false;    // Visual FoxPro layout (binary memo pointers, _NullFlags)
    bool dbase2_ = false;
    int64_t headerLength_ = 0;
    int recordLength_ = 0;
    int64_t count_ = 0;         // records, the buffered ones included
    int64_t flushedCount_ = 0;  // records on disk
    int64_t fileSize_ = 0;
    FieldDefs fields_;
    int nullFlagsOffset_ = -1;
    int nullFlagsWidth_ = 0;
    std::vector<Finding> damage_;
    std::string driverName_;
    mutable int codePage_ = -1;

    // Read cache: a few blocks of consecutive records.
    struct Block { int64_t first; std::vector<uint8_t> data; };
    mutable std::list<Block> cache_;
    int64_t recordsPerBlock_ = 1;

    std::vector<uint8_t> pending_;   // appended records not yet written
    std::set<int64_t> pendingDeletes_;

    mutable std::unique_ptr<MemoFile> memo_;
    mutable bool memoTried_ = false;
    mutable Finding memoProblem_{Finding::DbfMemoMissing, {}};
};

} // namespace tables
