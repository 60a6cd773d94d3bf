/*
 * Turns a planned table's Paradox validity checks, referential integrity rules and lookups into
 * column defaults and Constraint entries on its TablePlan, and adds a Russian note to plan.notes
 * for each rule it does not turn into SQL. planChecks works on one plan alone. planForeignKeys
 * needs every plan at once, because it finds master tables by file name with tableNamed and master
 * columns with columnOf. All helpers rely on plan.table.columns[i] and plan.infos[i] describing
 * the same field. Constraint names come only from the caller's NameGiver, and ruleText and
 * lookupText render a constraint or a lookup as text.
 */
#include "dbexport/rules.h"

#include "tables/file.h"

namespace dbexport {

namespace {

// Maps a column name back to its Paradox field through the shared index of columns and infos;
// nullptr when no column has that name.
const tables::FieldInfo *infoOf(const SourcePlan &plan, const std::string &column)
{
    for (size_t i = 0; i < plan.table.columns.size(); ++i)
        if (plan.table.columns[i].name == column)
            return plan.infos[i];
    return nullptr;
}

// The column of the field named `field`; empty when the plan has none.
std::string columnOf(const SourcePlan &plan, const std::string &field)
{
    for (size_t i = 0; i < plan.infos.size(); ++i)
        if (plan.infos[i]->name == field)
            return plan.table.columns[i].name;
    return {};
}

// A bound in the column's canonical text; none where the value does not fit the column.
std::optional<Cell> bound(const Column &column, const tables::CheckValue &v, std::string &why)
{
    // Converts the check's value through cellOf for this column's type; an empty optional means it
    // did not fit, and any reason is left in `why`, which may stay empty.
    return cellOf(column, v.value, std::string(), why);
}

// The planned table a .VAL names ("primary.db", "multiple.DB", a path): by file name, letter case aside.
int tableNamed(const std::vector<tables::TableInfo> &infos, const std::vector<SourcePlan> &plans, const std::string &name)
{
    // Only the file-name part counts, lowercased: "multiple.DB" is looked for as "multiple.db".
    const std::string wanted = tables::asciiLower(tables::splitPath(name).name);
    // A table whose plan has no columns is not loaded, so it is skipped as if absent; the first
    // match wins, and -1 means none.
    for (size_t i = 0; i < infos.size(); ++i)
        if (!plans[i].table.columns.empty() && tables::asciiLower(infos[i].name) == wanted)
            return int(i);
    return -1;
}

} // namespace

// Fields without validity info add nothing; for each other field the order is NOT NULL, DEFAULT,
// range CHECK, then the picture note.
void planChecks(SourcePlan &plan, const NameGiver &name)
{
    for (size_t i = 0; i < plan.table.columns.size(); ++i) {
        const tables::FieldInfo &f = *plan.infos[i];
        if (!f.validity)
            continue;
        const tables::ValidityInfo &v = *f.validity;
        Column &column = plan.table.columns[i];
        // Prefix shared by every note about this field.
        const std::string field = "поле «" + f.name + "»: ";
        if (v.required) {
            Constraint c;
            c.kind = Constraint::NotNull;
            c.name = name(plan.table.name, "_" + column.name + "_required");
            c.columns = {column.name};
            plan.table.constraints.push_back(c);
        }
        if (v.defaultValue) {
            std::string why;
            // A default that does not convert, or converts to a null cell, becomes a note instead
            // of a DEFAULT; the note gives the conversion's reason, or "пустое значение" when
            // there is none.
            if (std::optional<Cell> d = bound(column, *v.defaultValue, why); d && !d->null)
                column.defaultValue = *d;
            else
                plan.notes.push_back(field + "значение по умолчанию «" + v.defaultValue->text +
                                     "» не сделано DEFAULT: " + (why.empty() ? "пустое значение" : why));
        }
        if (v.minimum || v.maximum) {
            // A missing side shows as "…": a minimum of 10 alone reads "диапазон 10 .. …".
            const std::string range = "диапазон " + (v.minimum ? v.minimum->text : std::string("…")) + " .. " +
                                      (v.maximum ? v.maximum->text : std::string("…"));
            if (column.type == SqlType::Text || column.type == SqlType::Varchar) {
                // Paradox orders text by the table's sort order, which SQL's comparison is not.
                plan.notes.push_back(field + range + " не сделан CHECK: текст Paradox сравнивает в своём порядке сортировки");
            } else {
                Constraint c;
                c.kind = Constraint::Check;
                c.columns = {column.name};
                std::string why;
                bool fits = true;
                // Both given bounds are converted even after one fails, so `why` holds the last
                // failure's reason.
                if (v.minimum) {
                    std::optional<Cell> b = bound(column, *v.minimum, why);
                    fits = fits && b;
                    if (b)
                        c.minimum = *b;
                }
                if (v.maximum) {
                    std::optional<Cell> b = bound(column, *v.maximum, why);
                    fits = fits && b;
                    if (b)
                        c.maximum = *b;
                }
                // A CHECK is made only when every given bound converted and at least one is
                // non-null; a valid minimum "5" with an unconvertible maximum gives a note and no
                // CHECK at all.
                if (!fits || (c.minimum.null && c.maximum.null)) {
                    plan.notes.push_back(field + range + " не сделан CHECK: " + (why.empty() ? "пустая граница" : why));
                } else {
                    c.name = name(plan.table.name, "_" + column.name + "_range");
                    plan.table.constraints.push_back(c);
                }
            }
        }
        if (!v.picture.empty())
            plan.notes.push_back(field + "шаблон ввода «" + v.picture + "» в SQL не переносится");
    }
}

// For each loaded table, its referential integrity rules are handled first, then its fields'
// lookups; either becomes a FOREIGN KEY only when its master table is loaded too.
void planForeignKeys(const std::vector<tables::TableInfo> &infos, std::vector<SourcePlan> &plans, const NameGiver &name)
{
    for (size_t i = 0; i < infos.size(); ++i) {
        SourcePlan &plan = plans[i];
        if (plan.table.columns.empty())
            continue;
        for (const tables::IntegrityInfo &rule : infos[i].referentialIntegrity) {
            const std::string what = "ссылочная целостность «" + rule.name + "» на «" + rule.masterTable + "»: ";
            const int m = tableNamed(infos, plans, rule.masterTable);
            if (m < 0) {
                plan.notes.push_back(what + "главной таблицы нет среди переносимых, FOREIGN KEY не сделан");
                continue;
            }
            // Only "cascade" and "prohibit" have an SQL counterpart; any other update rule is left
            // as a note.
            if (rule.updateRule != "cascade" && rule.updateRule != "prohibit") {
                plan.notes.push_back(what + "правило изменения неизвестно, FOREIGN KEY не сделан");
                continue;
            }
            Constraint c;
            c.kind = Constraint::ForeignKey;
            c.master = plans[size_t(m)].table.name;
            // A field missing from the plan comes back as an empty name, which the blank check
            // below catches.
            for (const std::string &f : rule.fields)
                c.columns.push_back(columnOf(plan, f));
            for (const std::string &f : rule.masterFields)
                c.masterColumns.push_back(columnOf(plans[size_t(m)], f));
            // True for an empty list or for any empty name in it.
            const auto blank = [](const std::vector<std::string> &v) {
                for (const std::string &s : v)
                    if (s.empty())
                        return true;
                return v.empty();
            };
            // Both sides must also have the same count: fields {A, B} against master fields {ID}
            // give a note.
            if (blank(c.columns) || blank(c.masterColumns) || c.columns.size() != c.masterColumns.size()) {
                plan.notes.push_back(what + "поля правила не найдены в таблицах, FOREIGN KEY не сделан");
                continue;
            }
            // Paradox: a master key with dependent records is changed along with them (cascade)
            // or not at all; a master record with dependents is never deleted.
            c.onUpdate = rule.updateRule == "cascade" ? "CASCADE" : "RESTRICT";
            c.onDelete = "RESTRICT";
            c.name = name(plan.table.name, "_" + rule.name + "_fk");
            plan.table.constraints.push_back(c);
        }
        // Each field's lookup is tried as a FOREIGN KEY onto the lookup table's key.
        for (size_t k = 0; k < plan.infos.size(); ++k) {
            const tables::FieldInfo &f = *plan.infos[k];
            if (!f.validity || !f.validity->lookup)
                continue;
            const tables::LookupInfo &lookup = *f.validity->lookup;
            const std::string what = "поле «" + f.name + "», подстановка из «" + lookup.table + "»: ";
            const int m = tableNamed(infos, plans, lookup.table);
            if (m < 0) {
                plan.notes.push_back(what + "таблицы нет среди переносимых, FOREIGN KEY не сделан");
                continue;
            }
            const tables::TableInfo &master = infos[size_t(m)];
            Constraint c;
            c.kind = Constraint::ForeignKey;
            c.master = plans[size_t(m)].table.name;
            // The value is looked up in the lookup table's first field, which leads its key; with
            // "all corresponding fields" the other fields of the same names come along. A FOREIGN
            // KEY needs them to make the lookup table's whole key.
            const std::vector<std::string> &key = master.keyFields;
            // With a master key {Code, Sub} that starts with the master's first field, a lookup
            // without all corresponding fields yields no columns. With them, the columns are this
            // field's column plus this table's column for Sub, and the master columns are Code and
            // Sub.
            if (!key.empty() && !master.fields.empty() && master.fields[0].name == key[0] &&
                (key.size() == 1 || lookup.allCorrespondingFields)) {
                for (size_t j = 0; j < key.size(); ++j) {
                    c.columns.push_back(j == 0 ? plan.table.columns[k].name : columnOf(plan, key[j]));
                    c.masterColumns.push_back(columnOf(plans[size_t(m)], key[j]));
                }
            }
            // The constraint needs at least one column, and every pair needs both a local and a
            // master column.
            bool meets = !c.columns.empty();
            for (size_t j = 0; j < c.columns.size(); ++j)
                meets = meets && !c.columns[j].empty() && !c.masterColumns[j].empty();
            if (!meets) {
                plan.notes.push_back(what + "не совпадает с ключом той таблицы, FOREIGN KEY не сделан");
                continue;
            }
            c.name = name(plan.table.name, "_" + plan.table.columns[k].name + "_lookup");
            plan.table.constraints.push_back(c);
        }
    }
}

std::string ruleText(const SourcePlan &plan, const Constraint &c)
{
    // The quoted name is the Paradox field name when the first column maps back to a field, else
    // the column name, else empty.
    const tables::FieldInfo *f = c.columns.empty() ? nullptr : infoOf(plan, c.columns[0]);
    const std::string field = "«" + (f ? f->name : c.columns.empty() ? std::string() : c.columns[0]) + "»";
    switch (c.kind) {
    case Constraint::NotNull: return "ограничение «" + c.name + "» (NOT NULL, обязательное поле " + field + ")";
    case Constraint::Check: return "ограничение «" + c.name + "» (CHECK, диапазон поля " + field + ")";
    case Constraint::ForeignKey: return "ограничение «" + c.name + "» (FOREIGN KEY на «" + c.master + "»)";
    }
    // Kinds not listed above render as the bare constraint name.
    return c.name;
}

std::string lookupText(const tables::LookupInfo &lookup)
{
    // A table "joina.db" with all corresponding fields and help reads "joina.db (все
    // соответствующие поля), с подсказкой".
    return lookup.table + (lookup.allCorrespondingFields ? " (все соответствующие поля)" : " (только это поле)") +
           (lookup.help ? ", с подсказкой" : "");
}

} // namespace dbexport
