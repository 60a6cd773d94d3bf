// The .VAL reader on files Paradox wrote (tests/fixtures/paradox-val, README there). Every
// expectation is read off the file's bytes by hand; the offsets are in the comments.
#include "testutil.h"
#include "tables/finding.h"
#include "tables/valfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using tables::Finding;
using tables::ValFile;

namespace {

using testutil::fixture;
using testutil::readAll;

ValFile val(const std::string &name) { return tables::readValFile(fixture("paradox-val/" + name), 1252); }

std::vector<int> ints(std::initializer_list<int> l) { return l; }

TEST(ValFile, HeaderAndFieldList)
{
    // logical.val: 00 change count 83, 01 version 0B; 09 u32 = 52h: the field list there:
    // 52 u16 1 field, 54 u16 0 key fields, 56 u16 54h name bytes, 58 u16 field 1,
    // 5A type 09 size 01, 5C the table's path, AB "BOOL".
    const ValFile v = val("logical.val");
    EXPECT_TRUE(v.damage.empty());
    EXPECT_EQ(v.changeCount, 0x83);
    EXPECT_EQ(v.version, 0x0B);
    EXPECT_EQ(v.keyFields, 0);
    EXPECT_EQ(v.tablePath, "C:\\Paradox\\db\\resttemp.DB");
    ASSERT_EQ(v.fields.size(), 1u);
    EXPECT_EQ(v.fields[0].number, 1);
    EXPECT_EQ(v.fields[0].type, 0x09);
    EXPECT_EQ(v.fields[0].size, 1);
    EXPECT_EQ(v.fields[0].name, "BOOL");

    // two.val: 21B u16 3 fields, 21D u16 2 key fields; types 04/04, 04/04, 01/03; names at
    // 27C "ID1", "ID2", "Name".
    const ValFile t = val("two.val");
    EXPECT_EQ(t.keyFields, 2);
    ASSERT_EQ(t.fields.size(), 3u);
    EXPECT_EQ(t.fields[2].name, "Name");
    EXPECT_EQ(t.fields[2].type, 0x01);
    EXPECT_EQ(t.fields[2].size, 3);
}

// The field checks, one kind of rule per case. A check is 1Ch bytes from 35h: 00 the field
// (0-based), 01 picture length, 02 required, 03 lookup options, 04/0C/10/14/18 non-zero when a
// lookup, minimum, maximum, default, picture follow.
TEST(ValFile, FieldChecks)
{
    {   // paradox-ascii.val: 02 one check; 35 field 0, 37 required 01, nothing follows.
        const ValFile v = val("paradox-ascii.val");
        EXPECT_TRUE(v.damage.empty());
        ASSERT_EQ(v.checks.size(), 1u);
        EXPECT_EQ(v.checks[0].field, 0);
        EXPECT_TRUE(v.checks[0].required);
        EXPECT_FALSE(v.checks[0].defaultValue || v.checks[0].minimum || v.checks[0].maximum || v.checks[0].picture ||
                     v.checks[0].lookup);
    }
    {   // C.VAL: two checks at 35 and 51, fields 0 and 1, both required (37, 53).
        const ValFile v = val("C.VAL");
        EXPECT_TRUE(v.damage.empty());
        ASSERT_EQ(v.checks.size(), 2u);
        EXPECT_EQ(v.checks[0].field, 0);
        EXPECT_EQ(v.checks[1].field, 1);
        EXPECT_TRUE(v.checks[0].required && v.checks[1].required);
    }
    {   // logical.val: 37 required 01, 49 default word CC BE E4 6B, the default at 51: 81 (true).
        const ValFile v = val("logical.val");
        EXPECT_TRUE(v.damage.empty());
        ASSERT_EQ(v.checks.size(), 1u);
        EXPECT_TRUE(v.checks[0].required);
        ASSERT_TRUE(v.checks[0].defaultValue);
        EXPECT_EQ(*v.checks[0].defaultValue, "\x81");
        EXPECT_FALSE(v.checks[0].minimum || v.checks[0].maximum);
    }
    {   // multiple.val: 35 field 1 required; 51 field 2, 52 picture length 16h, 69 picture word,
        // the picture at 6D up to 83h where the integrity starts.
        const ValFile v = val("multiple.val");
        EXPECT_TRUE(v.damage.empty());
        ASSERT_EQ(v.checks.size(), 2u);
        EXPECT_EQ(v.checks[0].field, 1);
        EXPECT_TRUE(v.checks[0].required);
        EXPECT_EQ(v.checks[1].field, 2);
        EXPECT_FALSE(v.checks[1].required);
        ASSERT_TRUE(v.checks[1].picture);
        EXPECT_EQ(*v.checks[1].picture, "[(*3{#}) ]*3{#}-*4{#}");
    }
    {   // joinb.val: 35 field 0, 38 options 02 (help and fill, just this field), 39 lookup word,
        // the lookup table at 51: "joina.db", zero-ended in 50h bytes (the rest left-overs).
        const ValFile v = val("joinb.val");
        EXPECT_TRUE(v.damage.empty());
        ASSERT_EQ(v.checks.size(), 1u);
        EXPECT_FALSE(v.checks[0].required);
        ASSERT_TRUE(v.checks[0].lookup);
        EXPECT_EQ(v.checks[0].lookup->table, "joina.db");
        EXPECT_EQ(v.checks[0].lookup->options, 2);
        EXPECT_TRUE(v.checks[0].lookup->help);
        EXPECT_FALSE(v.checks[0].lookup->allCorrespondingFields);
    }
    {   // origin.val: 35 field 1 (FK), the lookup table at 51: "destination.db".
        const ValFile v = val("origin.val");
        EXPECT_TRUE(v.damage.empty());
        ASSERT_EQ(v.checks.size(), 1u);
        EXPECT_EQ(v.checks[0].field, 1);
        ASSERT_TRUE(v.checks[0].lookup);
        EXPECT_EQ(v.checks[0].lookup->table, "destination.db");
    }
}

// Rules on the table's own fields: 0D points at u16 count, then 1E0h bytes each (offsets below
// from the rule's start): 000 name, 040 index name, 0B2 index number, 0D4 master table, 19A
// update rule, 19E field count, 1A0 fields, 1C0 the master's fields.
TEST(ValFile, IntegrityRules)
{
    struct Case {
        const char *file;
        size_t rule;
        const char *name, *index;
        int indexNumber;
        const char *master;
        bool cascade;
        std::vector<int> fields, masterFields;
    };
    const Case cases[] = {
        // fk1.val: rule at 37; 0E9 02, 1D1 01 cascade, 1D5 count 1, 1D7 field 2, 1F7 master 1.
        {"fk1.val", 0, "reference", "FK", 2, "primary.db", true, ints({2}), ints({1})},
        // fk3.val: 1D1 00 prohibit, 1D7 field 3, index FK2 (0E9 03).
        {"fk3.val", 0, "reference", "FK2", 3, "primary.db", false, ints({3}), ints({1})},
        // fk4.val: a two-field key: 1D5 count 2, 1D7/1D9 fields 2 and 4, 1F7/1F9 master 1 and 2;
        // its index the composite "reference" (0E9 00).
        {"fk4.val", 0, "reference", "reference", 0, "two.db", true, ints({2, 4}), ints({1, 2})},
        // C.VAL: two rules at 6F and 24F, on fields 2 and 3, each to its master's field 1.
        {"C.VAL", 0, "Reference A", "A", 2, "A.db", true, ints({2}), ints({1})},
        {"C.VAL", 1, "Reference B", "B", 3, "B.db", true, ints({3}), ints({1})},
        // multiple.val: rules at 85 and 265 after its two checks.
        {"multiple.val", 0, "fk2", "FK2", 4, "primary.db", true, ints({4}), ints({1})},
        {"multiple.val", 1, "fk_multiple_primary", "FK", 2, "primary.db", true, ints({2}), ints({1})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " rule " + std::to_string(c.rule));
        const ValFile v = val(c.file);
        EXPECT_TRUE(v.damage.empty());
        ASSERT_GT(v.rules.size(), c.rule);
        const tables::ValRule &r = v.rules[c.rule];
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.index, c.index);
        EXPECT_EQ(r.indexNumber, c.indexNumber);
        EXPECT_EQ(r.masterTable, c.master);
        EXPECT_EQ(r.update, c.cascade);
        EXPECT_EQ(r.fields, c.fields);
        EXPECT_EQ(r.masterFields, c.masterFields);
    }
    EXPECT_TRUE(val("fk1.val").dependents.empty()); // 217 u16 0: nothing depends on it
}

// A master table: after its own rules u16 1, then B6h bytes with the key (94 count, 96 fields),
// u16 the number of dependents and 12Ah bytes each: 000 rule, 040 table, 092 index, 104 index
// number, 106 update rule, 10A the dependent's fields.
TEST(ValFile, Dependents)
{
    {   // primary.val: 35 no rules, 37 01, CD key 1 field: 1; EF five dependents from F1.
        const ValFile v = val("primary.val");
        EXPECT_TRUE(v.damage.empty());
        EXPECT_TRUE(v.rules.empty());
        EXPECT_EQ(v.masterKey, ints({1}));
        ASSERT_EQ(v.dependents.size(), 5u);
        const tables::ValDependent &first = v.dependents[0]; // F1
        EXPECT_EQ(first.name, "fk_multiple_primary");
        EXPECT_EQ(first.table, "multiple.DB");
        EXPECT_EQ(first.index, "FK");
        EXPECT_EQ(first.indexNumber, 2);  // 1F5
        EXPECT_EQ(first.update, true);    // 1F7
        EXPECT_EQ(first.fields, ints({2})); // 1FB
        const tables::ValDependent &third = v.dependents[2]; // 345
        EXPECT_EQ(third.table, "fk3.db");
        EXPECT_EQ(third.update, false);     // 44B 00
        EXPECT_EQ(third.fields, ints({3})); // 44F
        EXPECT_EQ(v.dependents[4].name, "fk2"); // 599, index FK2 number 4 (69D), field 4 (6A3)
        EXPECT_EQ(v.dependents[4].fields, ints({4}));
    }
    {   // two.val: CD key of 2 fields 1, 2; one dependent fk4.DB on its fields 2 and 4 (1FB, 1FD).
        const ValFile v = val("two.val");
        EXPECT_EQ(v.masterKey, ints({1, 2}));
        ASSERT_EQ(v.dependents.size(), 1u);
        EXPECT_EQ(v.dependents[0].table, "fk4.DB");
        EXPECT_EQ(v.dependents[0].fields, ints({2, 4}));
        EXPECT_EQ(v.dependents[0].update, false); // 13F 00, where fk4.val's own rule says cascade
    }
    {   // multiple.val: both: two rules, then 445 01, key field 1 (4DB/4DD), one dependent at 4FF.
        const ValFile v = val("multiple.val");
        EXPECT_EQ(v.rules.size(), 2u);
        EXPECT_EQ(v.masterKey, ints({1}));
        ASSERT_EQ(v.dependents.size(), 1u);
        EXPECT_EQ(v.dependents[0].table, "to_multiple.db");
        EXPECT_EQ(v.dependents[0].fields, ints({2}));
    }
}

void put16(std::vector<unsigned char> &b, size_t at, unsigned v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Damaged files give findings and what was read before, never a crash or a made-up value.
TEST(ValFile, DamagedFiles)
{
    using Edit = void (*)(std::vector<unsigned char> &);
    struct Case {
        const char *file;
        const char *what;
        Edit edit;
        Finding::Kind expected;
    };
    const Case cases[] = {
        {"logical.val", "empty", [](auto &b) { b.clear(); }, Finding::ValTooShort},
        {"logical.val", "header cut", [](auto &b) { b.resize(0x34); }, Finding::ValTooShort},
        {"logical.val", "field list past the end", [](auto &b) { put32(b, 0x09, 0xFFFFFFF0u); },
         Finding::ValFieldListDamaged},
        {"logical.val", "field list inside the header", [](auto &b) { put32(b, 0x09, 0x10); },
         Finding::ValFieldListDamaged},
        {"logical.val", "field count too large", [](auto &b) { put16(b, 0x52, 0xFFFF); },
         Finding::ValFieldListDamaged},
        {"logical.val", "name bytes too many", [](auto &b) { put16(b, 0x56, 0x4F + 40); },
         Finding::ValFieldListDamaged},
        {"logical.val", "name without its zero", [](auto &b) { b.pop_back(); }, Finding::ValFieldListDamaged},
        {"logical.val", "check count too large", [](auto &b) { b[0x02] = 0xFF; }, Finding::ValCheckPastEnd},
        {"logical.val", "check on a field not there", [](auto &b) { b[0x35] = 7; }, Finding::ValCheckNoField},
        {"logical.val", "a value the part has no room for", [](auto &b) { put32(b, 0x41, 1); },
         Finding::ValCheckPastEnd},
        {"multiple.val", "picture longer than its part", [](auto &b) { b[0x52] = 0x40; }, Finding::ValCheckPastEnd},
        {"multiple.val", "integrity before the checks end", [](auto &b) { put32(b, 0x0D, 0x60); },
         Finding::ValCheckPastEnd},
        {"logical.val", "checks end short of the field list", [](auto &b) { b[0x02] = 0; },
         Finding::ValPartsDisagree},
        {"fk1.val", "integrity past the field list", [](auto &b) { put32(b, 0x0D, 0x300); },
         Finding::ValPartsDisagree},
        {"fk1.val", "rule count too large", [](auto &b) { put16(b, 0x35, 0xFFFF); }, Finding::ValIntegrityDamaged},
        {"fk1.val", "rule on no fields", [](auto &b) { put16(b, 0x37 + 0x19E, 0); }, Finding::ValIntegrityDamaged},
        {"fk1.val", "rule on 17 fields", [](auto &b) { put16(b, 0x37 + 0x19E, 17); }, Finding::ValIntegrityDamaged},
        {"primary.val", "dependent count too large", [](auto &b) { put16(b, 0xEF, 6); },
         Finding::ValIntegrityDamaged},
        {"primary.val", "dependent count too small", [](auto &b) { put16(b, 0xEF, 4); }, Finding::ValPartsDisagree},
        {"primary.val", "key on 17 fields", [](auto &b) { put16(b, 0xCD, 17); }, Finding::ValIntegrityDamaged},
        {"primary.val", "unknown dependents flag", [](auto &b) { put16(b, 0x37, 2); }, Finding::ValDependentsFlag},
        // Values no file seen holds: said, never read as one of the known ones.
        {"logical.val", "required neither 0 nor 1", [](auto &b) { b[0x37] = 2; }, Finding::ValUnknownValue},
        {"joinb.val", "lookup options beyond bits 0 and 1", [](auto &b) { b[0x38] = 0x06; }, Finding::ValUnknownValue},
        {"fk1.val", "update rule 2", [](auto &b) { put16(b, 0x37 + 0x19A, 2); }, Finding::ValUnknownValue},
        {"primary.val", "dependent's update rule 2", [](auto &b) { put16(b, 0xF1 + 0x106, 2); }, Finding::ValUnknownValue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.what);
        std::vector<unsigned char> b = readAll(fixture(std::string("paradox-val/") + c.file));
        c.edit(b);
        const ValFile v = tables::parseValFile(b.data(), b.size(), 1252);
        EXPECT_TRUE(std::any_of(v.damage.begin(), v.damage.end(),
                                [&c](const Finding &f) { return f.kind == c.expected; }));
    }
    // An update rule not known is neither cascade nor prohibit.
    std::vector<unsigned char> r = readAll(fixture("paradox-val/fk1.val"));
    put16(r, 0x37 + 0x19A, 2);
    const ValFile unknown = tables::parseValFile(r.data(), r.size(), 1252);
    ASSERT_EQ(unknown.rules.size(), 1u);
    EXPECT_FALSE(unknown.rules[0].update.has_value());
    // What comes before the damage stays: a dependent count too large keeps the five read.
    std::vector<unsigned char> b = readAll(fixture("paradox-val/primary.val"));
    put16(b, 0xEF, 9);
    EXPECT_EQ(tables::parseValFile(b.data(), b.size(), 1252).dependents.size(), 5u);
}

// Cut at every byte: findings, never a crash, and never a check or rule whose bytes were not there.
TEST(ValFile, CutAnywhere)
{
    for (const char *file : {"logical.val", "multiple.val", "primary.val", "joinb.val"}) {
        const std::vector<unsigned char> whole = readAll(fixture(std::string("paradox-val/") + file));
        for (size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(std::string(file) + " cut at " + std::to_string(n));
            const ValFile v = tables::parseValFile(whole.data(), n, 1252);
            EXPECT_FALSE(v.damage.empty());
        }
    }
}

TEST(ValFile, MissingFile)
{
    const ValFile v = tables::readValFile(fixture("paradox-val/none.val"), 1252);
    ASSERT_EQ(v.damage.size(), 1u);
    EXPECT_EQ(v.damage[0].kind, Finding::Said);
}

} // namespace
