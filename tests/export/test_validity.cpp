// The validity checks, lookups and referential integrity of Paradox tables in the structure
// formats: JSON (schema version 2), CSV (columns at the end), HTML and Markdown (a "Проверки"
// column, a part per table, the folder's links at the end). Made from descriptions built by hand.
#include "export/text.h"

#include <gtest/gtest.h>

#include <cmath>

using exporter::Format;
using exporter::render;
using tables::TableInfo;
using tables::Value;

namespace {

tables::CheckValue check(std::string text, Value value) { return {std::move(text), value}; }

// D.db: K required, 1..9, default 5, picture "#", a lookup in L.db; N (Number) a minimum that is
// no number JSON knows; W a date default; rule R: K -> M.db (ID). M.db: D.db depends on it.
std::vector<TableInfo> tablesWithChecks()
{
    TableInfo d;
    d.name = "D.db";
    d.format = "Paradox";
    tables::FieldInfo k;
    k.number = 1;
    k.name = "K";
    tables::ValidityInfo v;
    v.required = true;
    v.minimum = check("1", Value::ofInteger(1));
    v.maximum = check("9", Value::ofInteger(9));
    v.defaultValue = check("5", Value::ofInteger(5));
    v.picture = "#";
    v.lookup = tables::LookupInfo{"L.db", true, false};
    k.validity = v;
    tables::FieldInfo n;
    n.number = 2;
    n.name = "N";
    n.validity = tables::ValidityInfo{};
    n.validity->minimum = check("nan", Value::ofNumber(std::nan("")));
    tables::FieldInfo w;
    w.number = 3;
    w.name = "W";
    w.validity = tables::ValidityInfo{};
    Value day;
    day.kind = Value::Kind::Date;
    day.integer = 738000;
    w.validity->defaultValue = check("2021-07-24", day);
    d.fields = {k, n, w};
    d.referentialIntegrity.push_back({"R", {"K"}, "M.db", {"ID"}, "cascade", "prohibit", "K"});
    TableInfo m;
    m.name = "M.db";
    m.format = "Paradox";
    m.dependents.push_back({"D.db", "R", {"K"}, "cascade"});
    return {d, m};
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(ValidityExport, Json)
{
    const std::string s = render(Format::Json, tablesWithChecks());
    EXPECT_TRUE(contains(s, "\"version\": 2,"));
    // Numbers bare, text and dates quoted, a value JSON has no number for quoted.
    EXPECT_TRUE(contains(s, "\"validity\": {\"required\": true, \"minimum\": 1, \"maximum\": 9, \"default\": 5, "
                            "\"picture\": \"#\", \"lookup\": {\"table\": \"L.db\", \"fields\": \"all-corresponding\", "
                            "\"help\": false}}"))
        << s;
    // No picture and no lookup: both null, the object closed after them.
    EXPECT_TRUE(contains(s, "\"validity\": {\"required\": false, \"minimum\": \"nan\", \"maximum\": null, "
                            "\"default\": null, \"picture\": null, \"lookup\": null}}"))
        << s;
    EXPECT_TRUE(contains(s, "\"default\": \"2021-07-24\""));
    EXPECT_TRUE(contains(s, "\"referentialIntegrity\": [\n        {\"name\": \"R\", \"fields\": [\"K\"], \"masterTable\": "
                            "\"M.db\", \"masterFields\": [\"ID\"], \"updateRule\": \"cascade\", \"deleteRule\": "
                            "\"prohibit\", \"index\": \"K\"}\n      ]"));
    EXPECT_TRUE(contains(s, "\"dependents\": [\n        {\"table\": \"D.db\", \"rule\": \"R\", \"fields\": [\"K\"], "
                            "\"updateRule\": \"cascade\"}\n      ]"));
}

TEST(ValidityExport, Csv)
{
    const std::string s = render(Format::Csv, tablesWithChecks());
    const std::string head = s.substr(0, s.find("\r\n"));
    EXPECT_TRUE(contains(head, ",validity_required,validity_minimum,validity_maximum,validity_default,validity_picture,"
                               "lookup_table,lookup_fields,lookup_help,referential_integrity,dependents"))
        << head;
    EXPECT_TRUE(contains(s, ",true,1,9,5,#,L.db,all-corresponding,false,\"R: K -> M.db (ID), update cascade, delete prohibit\",\r\n"))
        << s;
    // M.db has no fields: its line has the field columns empty, then its dependents.
    const std::string m = s.substr(s.find("\r\n,M.db,"));
    // (after "encrypted": the findings, 24 field columns, the rules, then the dependents)
    EXPECT_TRUE(contains(m, ",false" + std::string(27, ',') + "\"D.db (K): R, update cascade\"\r\n")) << m;
}

TEST(ValidityExport, ForPeople)
{
    for (Format f : {Format::Html, Format::Markdown}) {
        const std::string s = render(f, tablesWithChecks());
        EXPECT_TRUE(contains(s, "Проверки"));
        EXPECT_TRUE(contains(s, "обязательное; не меньше 1; не больше 9; по умолчанию 5; шаблон "));
        EXPECT_TRUE(contains(s, "; подстановка из L.db"));
        EXPECT_TRUE(contains(s, "Подстановки и ссылочная целостность"));
        EXPECT_TRUE(contains(s, "Поле K: подстановка из таблицы L.db (все соответствующие поля; без подсказки)"));
        EXPECT_TRUE(contains(s, "Ссылочная целостность «R»: поле K → M.db (ID); изменение ключа: каскадом; удаление: "
                                "запрещено; индекс K"));
        EXPECT_TRUE(contains(s, "Зависимая таблица D.db (K) по «R»; изменение ключа: каскадом"));
        // The folder's links, once, after the last table.
        const size_t links = s.find("Связи между таблицами");
        ASSERT_NE(links, std::string::npos);
        EXPECT_GT(links, s.find("Зависимая таблица"));
        EXPECT_TRUE(contains(s.substr(links), "D.db (K) → M.db (ID): ссылочная целостность «R»"));
        EXPECT_TRUE(contains(s.substr(links), "D.db (K) → L.db: подстановка"));
        // Without checks there is neither the part nor the list.
        TableInfo plain;
        plain.name = "P.dbf";
        const std::string none = render(f, {plain});
        EXPECT_FALSE(contains(none, "Связи между таблицами"));
        EXPECT_FALSE(contains(none, "Подстановки и ссылочная целостность"));
    }
}

} // namespace
