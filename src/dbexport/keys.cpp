// The steps of the database export after a table's rows are in; see export_p.h.
#include "dbexport/export_p.h"

#include "dbexport/rules.h"
#include "tables/file.h"

#include <algorithm>

namespace dbexport {

// A name no index or table of this load has, nor a table already in the target.
std::string uniqueIndexName(Target &target, const std::string &base, std::set<std::string> &taken, size_t maxBytes)
{
    std::string name = cutName(base, maxBytes);
    for (int n = 2; taken.count(tables::asciiLower(name)) || !target.existing({name}).empty(); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        name = cutName(base, maxBytes ? maxBytes - std::min(maxBytes - 1, suffix.size()) : 0) + suffix;
    }
    taken.insert(tables::asciiLower(name));
    return name;
}

// Keys and indexes of a loaded table; identity columns continued.
void addKeys(Target &target, const tables::TableInfo &info, const SourcePlan &plan, TableResult &result,
             std::set<std::string> &indexNames)
{
    const size_t maxBytes = target.maxNameBytes();
    const auto columnNamed = [&plan](const std::string &field) -> std::string {
        for (size_t i = 0; i < plan.infos.size(); ++i)
            if (plan.infos[i]->name == field)
                return plan.table.columns[i].name;
        return {};
    };
    if (!info.keyFields.empty()) {
        std::vector<std::string> key;
        for (const std::string &f : info.keyFields)
            key.push_back(columnNamed(f));
        if (std::find(key.begin(), key.end(), std::string()) == key.end() && !target.addPrimaryKey(plan.table, key)) {
            Index index{uniqueIndexName(target, plan.table.name + "_key", indexNames, maxBytes), key, {}, false};
            target.addIndex(plan.table, index);
            result.findings.push_back("в ключевых полях есть повторы или пустые значения: вместо первичного ключа сделан индекс «" +
                                      index.name + "»");
        }
    }
    for (const tables::IndexTagInfo &tag : info.indexTags) {
        const std::string what = "тег «" + tag.name + "» (" + tag.file + ")";
        if (!tag.filter.empty()) {
            result.notes.push_back(what + " с условием FOR " + tag.filter + ": индекс не создан");
            continue;
        }
        // The reader's own list of the key's fields where it has one (a composite Paradox index,
        // whose expression is only their names); else the expression read as a field list.
        std::vector<std::string> columns;
        for (const std::string &f : tag.fields)
            if (const std::string c = columnNamed(f); !c.empty())
                columns.push_back(c);
        if (columns.size() != tag.fields.size() || columns.empty())
            columns = keyColumns(tag.expression, plan);
        if (columns.empty()) {
            result.notes.push_back(what + ": ключ -- выражение «" + tag.expression + "», индекс не создан");
            continue;
        }
        Index index{uniqueIndexName(target, plan.table.name + "_" + tag.name, indexNames, maxBytes), columns,
                    std::vector<bool>(columns.size(), tag.descending), tag.unique};
        if (!target.addIndex(plan.table, index)) {
            index.unique = false;
            target.addIndex(plan.table, index);
            result.findings.push_back(what + ": значения ключа повторяются, индекс «" + index.name +
                                      "» сделан неуникальным");
        }
    }
    for (const Column &c : plan.table.columns)
        if (c.identity)
            target.continueIdentity(plan.table, c);
}

// Makes the table's NOT NULL and CHECK constraints (`foreign` false) or its FOREIGN KEYs (true),
// and says in the findings what the database holds where the rows break one.
void addConstraints(Target &target, const SourcePlan &plan, TableResult &result, bool foreign)
{
    for (const Constraint &c : plan.table.constraints) {
        if ((c.kind == Constraint::ForeignKey) != foreign)
            continue;
        const Made made = target.addConstraint(plan.table, c);
        // "нарушений: 2 (записи 1, 5)": the rows in the order loaded, which for a Paradox table
        // (no deleted records) are its record numbers.
        std::string rows = "нарушений: " + std::to_string(made.rows);
        if (!made.first.empty()) {
            rows += " (записи";
            for (size_t i = 0; i < made.first.size(); ++i)
                rows += (i ? ", " : " ") + std::to_string(made.first[i]);
            rows += made.rows > int64_t(made.first.size()) ? ", …)" : ")";
        }
        const std::string what = ruleText(plan, c);
        switch (made.state) {
        case Made::Valid:
            break;
        case Made::Broken:
            if (made.rows < 0)
                result.findings.push_back(what + " объявлено, но строки по нему не проверены: " + made.why);
            else
                result.findings.push_back(what + ": " + rows +
                                          "; строки загружены как есть, ограничение сделано без их проверки (NOT VALID)");
            break;
        case Made::NotMade:
            if (!made.why.empty())
                result.findings.push_back(what + " не сделано: " + made.why);
            else
                result.findings.push_back(what + ": " + rows + "; строки загружены как есть, ограничение не сделано");
            break;
        case Made::Unchecked:
            break;
        }
    }
}

} // namespace dbexport
