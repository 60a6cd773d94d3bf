// The description of Paradox tables with a .VAL (tests/fixtures/paradox-val): the checks on each
// field with their values in the field's kind, the integrity rules with the master's field names,
// the dependents, and the findings when the .VAL and the folder or the records disagree. The
// expectations come from the files' bytes (offsets in test_valfile.cpp and below).
#include "testutil.h"
#include "tables/finding.h"
#include "tables/tableinfo.h"

#include <gtest/gtest.h>

#include <algorithm>

using tables::Finding;
using tables::TableInfo;
using tables::Value;

namespace {

using testutil::fixture;
using testutil::Scratch;

TableInfo describe(const std::string &name) { return tables::describeTable(fixture("paradox-val/" + name)); }

const tables::FieldInfo &field(const TableInfo &t, const std::string &name)
{
    for (const auto &f : t.fields)
        if (f.name == name)
            return f;
    throw std::runtime_error("no field " + name);
}

bool has(const TableInfo &t, const Finding &f)
{
    return std::find(t.findings.begin(), t.findings.end(), tables::findingSentence(f)) != t.findings.end();
}

using Names = std::vector<std::string>;

TEST(Validity, FieldChecksInTheFieldsKind)
{
    {   // logical.val: BOOL required, default 81h: true.
        const TableInfo t = describe("logical.db");
        EXPECT_TRUE(t.findings.empty()) << t.findings.front();
        const auto &v = field(t, "BOOL").validity;
        ASSERT_TRUE(v);
        EXPECT_TRUE(v->required);
        ASSERT_TRUE(v->defaultValue);
        EXPECT_EQ(v->defaultValue->text, "true");
        EXPECT_EQ(v->defaultValue->value.kind, Value::Kind::Boolean);
        EXPECT_FALSE(v->minimum || v->maximum);
    }
    {   // multiple.val: FK (field 2) required, A (field 3) the picture, ID and FK2 no checks.
        const TableInfo t = describe("multiple.db");
        ASSERT_TRUE(field(t, "FK").validity);
        EXPECT_TRUE(field(t, "FK").validity->required);
        ASSERT_TRUE(field(t, "A").validity);
        EXPECT_EQ(field(t, "A").validity->picture, "[(*3{#}) ]*3{#}-*4{#}");
        EXPECT_FALSE(field(t, "A").validity->required);
        EXPECT_FALSE(field(t, "ID").validity);
        EXPECT_FALSE(field(t, "FK2").validity);
    }
    {   // joinb.val: Id looks up joina.db, just this field, help and fill.
        const TableInfo t = describe("joinb.db");
        const auto &v = field(t, "Id").validity;
        ASSERT_TRUE(v && v->lookup);
        EXPECT_EQ(v->lookup->table, "joina.db");
        EXPECT_TRUE(v->lookup->help);
        EXPECT_FALSE(v->lookup->allCorrespondingFields);
        EXPECT_FALSE(v->required);
    }
}

TEST(Validity, IntegrityRulesAndDependents)
{
    {   // C.VAL: two rules; the master's field 1 is A.db's "A" and B.db's "B".
        const TableInfo t = describe("C.DB");
        EXPECT_TRUE(t.findings.empty()) << t.findings.front();
        ASSERT_EQ(t.referentialIntegrity.size(), 2u);
        const auto &a = t.referentialIntegrity[0];
        EXPECT_EQ(a.name, "Reference A");
        EXPECT_EQ(a.fields, Names{"A"});
        EXPECT_EQ(a.masterTable, "A.db");
        EXPECT_EQ(a.masterFields, Names{"A"});
        EXPECT_EQ(a.updateRule, "cascade");
        EXPECT_EQ(a.deleteRule, "prohibit");
        EXPECT_EQ(a.index, "A");
        EXPECT_EQ(t.referentialIntegrity[1].masterTable, "B.db");
    }
    {   // fk4.val: fields FK1 and FK to two.db's ID1 and ID2.
        const TableInfo t = describe("fk4.db");
        ASSERT_EQ(t.referentialIntegrity.size(), 1u);
        EXPECT_EQ(t.referentialIntegrity[0].fields, (Names{"FK1", "FK"}));
        EXPECT_EQ(t.referentialIntegrity[0].masterFields, (Names{"ID1", "ID2"}));
    }
    {   // fk3.val: prohibit.
        const TableInfo t = describe("fk3.db");
        ASSERT_EQ(t.referentialIntegrity.size(), 1u);
        EXPECT_EQ(t.referentialIntegrity[0].updateRule, "prohibit");
        EXPECT_EQ(t.referentialIntegrity[0].fields, Names{"FK2"});
    }
    {   // primary.val: five dependents, their fields named from their own tables.
        const TableInfo t = describe("primary.db");
        EXPECT_TRUE(t.referentialIntegrity.empty());
        ASSERT_EQ(t.dependents.size(), 5u);
        const Names tables{"multiple.DB", "fk2.DB", "fk3.db", "fk1.DB", "multiple.DB"};
        const Names fields{"FK", "FK", "FK2", "FK", "FK2"};
        const Names rules{"fk_multiple_primary", "reference", "reference", "reference", "fk2"};
        const Names updates{"cascade", "prohibit", "prohibit", "cascade", "cascade"};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(t.dependents[i].table, tables[i]);
            EXPECT_EQ(t.dependents[i].fields, Names{fields[i]});
            EXPECT_EQ(t.dependents[i].rule, rules[i]);
            EXPECT_EQ(t.dependents[i].updateRule, updates[i]);
        }
    }
}

// The folder as Paradox left it is consistent but for two things, both about fk4: fk4.db's third
// field is "B1", where fk4.val's field list (names from 27E) still says "B" (renamed since; its
// header's bytes 04-08 are zero too); and two.val keeps the rule "reference" from fk4.DB with the
// update rule 0 (prohibit, dependent at 39h, word at 13Fh) where fk4.val's own copy has 1
// (cascade, 1D1h). Autoincrement keys referred to by long integer fields match.
TEST(Validity, TheFixtureFolderHasTwoDisagreements)
{
    for (const char *name : {"A.db", "B.db", "C.DB", "fk1.db", "fk2.db", "fk3.db", "fk4.db", "joinb.db", "logical.db",
                             "multiple.db", "origin.db", "paradox-ascii.db", "primary.db", "to_multiple.db", "two.db"}) {
        SCOPED_TRACE(name);
        const TableInfo t = describe(name);
        if (std::string(name) == "fk4.db")
            EXPECT_EQ(t.findings, Names{tables::findingSentence({Finding::ValidityFieldsDiffer, {"fk4.val"}})});
        else if (std::string(name) == "two.db")
            EXPECT_EQ(t.findings, Names{tables::findingSentence(
                                      {Finding::DependentRuleDiffers, {"reference", "fk4.DB", "запрещено", "каскадом"}})});
        else
            EXPECT_EQ(t.findings, Names{});
    }
}

void put32(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// What the .VAL and the folder or the records disagree on becomes findings.
TEST(Validity, HealthFindings)
{
    {   // A .VAL written for another change count (byte 0; logical.db's header byte 2E is 83h).
        Scratch s;
        s.copy("paradox-val/logical.db", "logical.db");
        s.copy("paradox-val/logical.val", "logical.val", [](auto &b) { b[0] = 0x82; });
        const TableInfo t = tables::describeTable(s.path("logical.db"));
        EXPECT_TRUE(has(t, {Finding::ValidityStale, {"logical.val", "130", "131"}}));
    }
    {   // The lookup table, the master and a dependent not in the folder.
        Scratch s;
        for (const char *f : {"joinb.db", "joinb.val", "fk1.db", "fk1.val", "fk1.px", "two.db", "two.val", "two.px"})
            s.copy(std::string("paradox-val/") + f, f);
        EXPECT_TRUE(has(tables::describeTable(s.path("joinb.db")), {Finding::LookupTableMissing, {"Id", "joina.db"}}));
        const TableInfo fk1 = tables::describeTable(s.path("fk1.db"));
        EXPECT_TRUE(has(fk1, {Finding::MasterTableMissing, {"reference", "primary.db"}}));
        EXPECT_EQ(fk1.referentialIntegrity.at(0).masterFields, Names{"#1"});
        EXPECT_TRUE(has(tables::describeTable(s.path("two.db")), {Finding::DependentTableMissing, {"reference", "fk4.DB"}}));
    }
    {   // A master key that no longer matches: fk1's rule names primary.db's field 2 (1F7), the
        // Alpha "Name", where the key is field 1, the autoincrement ID.
        Scratch s;
        for (const char *f : {"primary.db", "primary.px", "fk1.px"})
            s.copy(std::string("paradox-val/") + f, f);
        s.copy("paradox-val/fk1.db", "fk1.db");
        s.copy("paradox-val/fk1.val", "fk1.val", [](auto &b) { b[0x1F7] = 2; });
        EXPECT_TRUE(has(tables::describeTable(s.path("fk1.db")), {Finding::MasterKeyMismatch, {"reference", "primary.db"}}));
    }
    {   // A dependent whose own .VAL no longer has the rule: fk1.val's rule renamed (37h).
        Scratch s;
        for (const char *f : {"primary.db", "primary.px", "primary.val", "fk1.db", "fk1.px"})
            s.copy(std::string("paradox-val/") + f, f);
        s.copy("paradox-val/fk1.val", "fk1.val", [](auto &b) { b[0x37] = 'R'; });
        const TableInfo t = tables::describeTable(s.path("primary.db"));
        EXPECT_TRUE(has(t, {Finding::DependentRuleMissing, {"reference", "fk1.DB"}})) << testing::PrintToString(t.findings);
        // fk2, fk3 and multiple are not in this folder.
        EXPECT_TRUE(has(t, {Finding::DependentTableMissing, {"reference", "fk2.DB"}}));
    }
    {   // Records breaking a required field: logical.db's second record (2048 + 6 + 1) blanked.
        Scratch s;
        s.copy("paradox-val/logical.db", "logical.db", [](auto &b) { b[2048 + 6 + 1] = 0; });
        s.copy("paradox-val/logical.val", "logical.val");
        EXPECT_TRUE(has(tables::describeTable(s.path("logical.db")), {Finding::RequiredBroken, {"BOOL", "1", "2"}}));
    }
    {   // Records outside a range: C.VAL's first check (field C) given a minimum 2 and a maximum 2
        // (0C and 10 words set, two stored longs 80000002h after the check at 51h, the parts
        // after it 8 bytes further). C.DB's records hold C = 1, 2, 3: records 1 and 3 break it.
        Scratch s;
        s.copy("paradox-val/C.DB", "C.DB");
        for (const char *f : {"A.db", "B.db", "C.PX", "A.PX", "B.PX"})
            s.copy(std::string("paradox-val/") + f, f);
        s.copy("paradox-val/C.VAL", "C.VAL", [](auto &b) {
            put32(b, 0x35 + 0x0C, 1);
            put32(b, 0x35 + 0x10, 1);
            const unsigned char two[] = {0x80, 0, 0, 2, 0x80, 0, 0, 2};
            b.insert(b.begin() + 0x51, std::begin(two), std::end(two));
            put32(b, 0x09, 0x431 + 8);
            put32(b, 0x0D, 0x6D + 8);
        });
        const TableInfo t = tables::describeTable(s.path("C.DB"));
        const auto &v = field(t, "C").validity;
        ASSERT_TRUE(v && v->minimum && v->maximum);
        EXPECT_EQ(v->minimum->text, "2");
        EXPECT_EQ(v->minimum->value.kind, Value::Kind::Integer);
        EXPECT_TRUE(has(t, {Finding::RangeBroken, {"C", "2", "1, 3"}})) << testing::PrintToString(t.findings);
    }
    {   // A value no file seen holds (required byte 37h = 2) is said, and the file is not damaged.
        Scratch s;
        s.copy("paradox-val/logical.db", "logical.db");
        s.copy("paradox-val/logical.val", "logical.val", [](auto &b) { b[0x37] = 2; });
        const TableInfo t = tables::describeTable(s.path("logical.db"));
        EXPECT_TRUE(has(t, {Finding::ValidityUnknown,
                            {"logical.val", tables::findingText({Finding::ValUnknownValue, {"признака обязательного поля", "2"}})}}))
            << testing::PrintToString(t.findings);
        const auto c = std::find_if(t.companions.begin(), t.companions.end(), [](auto &c) { return c.kind == "validity"; });
        ASSERT_NE(c, t.companions.end());
        EXPECT_EQ(c->state, tables::CompanionInfo::Found);
        ASSERT_TRUE(field(t, "BOOL").validity);
        EXPECT_FALSE(field(t, "BOOL").validity->required);
    }
    {   // The .VAL's field list no longer the table's: its field renamed (AB "BOOL" -> "XOOL"), so
        // its check belongs to no field of the table.
        Scratch s;
        s.copy("paradox-val/logical.db", "logical.db");
        s.copy("paradox-val/logical.val", "logical.val", [](auto &b) { b[0xAB] = 'X'; });
        const TableInfo t = tables::describeTable(s.path("logical.db"));
        EXPECT_TRUE(has(t, {Finding::ValidityFieldsDiffer, {"logical.val"}}));
        EXPECT_FALSE(field(t, "BOOL").validity);
    }
    {   // A damaged .VAL: the companion says so, and so does the table.
        Scratch s;
        s.copy("paradox-val/logical.db", "logical.db");
        s.copy("paradox-val/logical.val", "logical.val", [](auto &b) { b.resize(0x60); });
        const TableInfo t = tables::describeTable(s.path("logical.db"));
        EXPECT_TRUE(has(t, {Finding::ValidityDamaged, {"logical.val", tables::findingText({Finding::ValFieldListDamaged, {}})}}));
        const auto c = std::find_if(t.companions.begin(), t.companions.end(), [](auto &c) { return c.kind == "validity"; });
        ASSERT_NE(c, t.companions.end());
        EXPECT_EQ(c->state, tables::CompanionInfo::Damaged);
        EXPECT_FALSE(field(t, "BOOL").validity);
    }
}

} // namespace
