#pragma once
// A Paradox validity-check file (.VAL, beside a table of the same name): the checks on its fields
// (required, minimum, maximum, default, picture, table lookup) and its referential integrity (the
// rules on its own fields, and on a master table the tables that depend on it).
//
// Layout, as read from files Paradox 4.x to 7.x wrote (file versions 0x09 and 0x0B; see
// docs/paradox-val.md for the evidence). Little-endian; offsets in hexadecimal.
//
//   Header (0x35 bytes)
//     00 u8  the table's change count when the file was written (the .db header's byte 2E);
//            a .VAL whose count differs is one Paradox no longer applies
//     01 u8  file version (the .db header's byte 39)
//     02 u8  number of field checks
//     03 u32 the table's time of change (the .db header's 60)
//     07 u16 the table's highest field id (the .db header's 64)
//     09 u32 where the field list at the end starts
//     0D u32 where the referential integrity starts; 0 when there is none
//     11..34 zero in every file seen
//   Field checks, from 0x35, each 0x1C bytes followed by its values:
//     00 u8  the field, 0-based in the field list
//     01 u8  picture length with its terminating zero
//     02 u8  1: a value is required
//     03 u8  lookup options: bit 0 all corresponding fields (else just this field), bit 1 help
//            and fill (else fill, no help)          [the bits are the peer driver's notes; the
//            files seen hold 02 only]
//     04 u32 not 0: a table lookup        08 u32 unknown, 0 in every file seen
//     0C u32 not 0: a minimum             10 u32 not 0: a maximum
//     14 u32 not 0: a default             18 u32 not 0: a picture
//     (the non-zero words are addresses in Paradox's memory, nothing to follow)
//     then, for each present in that order: the lookup table's name (0x50 bytes, zero-ended),
//     minimum, maximum and default (the field's size each, stored as in a record), the picture
//     (its length, zero-ended).
//   Referential integrity, where header 0D points:
//     u16 number of rules on this table's fields, then each rule (0x1E0 bytes):
//       000 name (0x40)     040 the name of this table's secondary index that keeps it (0x72)
//       0B2 u16 that index's number (.Xnn with nn its field; 0 for a composite .XGn)
//       0D4 the master table (zero-ended within 0x50; the bytes after the zero are left-overs)
//       19A u16 update rule: 1 cascade, 0 prohibit       19C u16 unknown, 0 in every file seen
//       19E u16 number of fields      1A0 u16[16] this table's fields, 1-based
//       1C0 u16[16] the master's fields, 1-based
//     u16 1 when other tables depend on this one, else 0 and the section ends; when 1:
//       0xB6 bytes: 94 u16 number of key fields, 96 u16[16] the key fields (the rest unknown,
//       zero in every file seen), then u16 number of dependents, then each (0x12A bytes):
//       000 rule name (0x40)   040 the dependent table (0x50)   092 its index's name (0x72)
//       104 u16 its index's number    106 u16 update rule as above    108 u16 unknown
//       10A u16[16] the dependent's fields, as many as the key has
//   Field list, where header 09 points, to the end of the file:
//     u16 field count, u16 key field count, u16 bytes of the names below (0x4F + the names),
//     u16 field numbers (1..count in every file seen), count x (u8 type, u8 size) as in the
//     table's header, the table's path when the file was written (0x4F bytes), the field
//     names zero-ended.
//
// Uncertain: the order of values after a check that holds more than one of them (no file seen
// holds two), the encoding of minimum and maximum (no file seen holds one; read as the default
// is, a stored value of the field's size), the meaning of the lookup option bits, and the delete
// rule (no byte for it: Paradox never lets a master record with dependents go).
//
// The reader checks every count and offset against the file: whatever does not fit stops the
// part it is in and becomes a finding in `damage`; what was read before stays. A flag or rule
// word holding a value no file seen holds is a finding too (ValUnknownValue), and is not read
// as one of the known values.
#include "finding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tables {

struct ValField {
    int number = 0;              // as the field list numbers it
    uint8_t type = 0;            // the table header's type byte
    int size = 0;                // bytes in the record
    std::string name;
};

struct ValLookup {
    std::string table;           // as stored ("joina.db")
    bool allCorrespondingFields = false;
    bool help = false;
    int options = 0;             // the byte as stored
};

struct ValCheck {
    int field = 0;               // 0-based in ValFile::fields (and in the table)
    bool required = false;
    // Stored values, exactly the field's size each; absent when not set.
    std::optional<std::string> minimum, maximum, defaultValue;
    std::optional<std::string> picture;
    std::optional<ValLookup> lookup;
};

struct ValRule {                 // referential integrity on this table's fields
    std::string name;
    std::string index;           // this table's secondary index keeping it
    int indexNumber = 0;
    std::string masterTable;     // as stored ("primary.db")
    std::optional<bool> update;  // the update rule: cascade (true) or prohibit; none when unknown
    std::vector<int> fields;     // this table's, 1-based
    std::vector<int> masterFields;
};

struct ValDependent {            // a table whose rule names this one as its master
    std::string name;
    std::string table;
    std::string index;
    int indexNumber = 0;
    std::optional<bool> update;  // as ValRule::update
    std::vector<int> fields;     // the dependent's, 1-based, as many as masterKey
};

struct ValFile {
    int changeCount = -1;
    int version = -1;
    std::vector<ValField> fields;
    int keyFields = 0;
    std::string tablePath;       // the table's path when the file was written
    std::vector<ValCheck> checks;
    std::vector<ValRule> rules;
    std::vector<int> masterKey;  // when tables depend on this one: its key fields, 1-based
    std::vector<ValDependent> dependents;
    std::vector<Finding> damage;
};

// Reads the .VAL at `path`; never throws. Names are converted from `codePage` to UTF-8.
ValFile readValFile(const std::string &path, int codePage);
// The same from bytes in memory.
ValFile parseValFile(const uint8_t *data, size_t size, int codePage);

} // namespace tables
