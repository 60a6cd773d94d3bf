// The validity checks and referential integrity of a Paradox table, from its .VAL: put into the
// description, checked against the tables it names and against the table's own records.
#include "file.h"
#include "formatting.h"
#include "paradoxfile.h"
#include "paradoxfile_p.h"
#include "tableinfo_p.h"
#include "valfile.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace tables::describe {

namespace {

// Record numbers named in a finding about the records.
constexpr size_t kRecordsNamed = 5;

// The file name of a table a .VAL names (it may keep a path).
std::string baseName(const std::string &stored)
{
    const size_t cut = stored.find_last_of("\\/:");
    return cut == std::string::npos ? stored : stored.substr(cut + 1);
}

// Another table of the folder a .VAL names: whether it is there, and its fields when it reads.
struct Other {
    bool found = false;
    bool read = false;
    FieldDefs fields;
    int keyFields = 0;
};

Other openOther(const FolderFiles &files, const std::string &stored)
{
    Other o;
    const std::string path = files.find(baseName(stored));
    o.found = !path.empty();
    if (o.found) {
        try {
            ParadoxFile px(path);
            o.fields = px.fields();
            o.keyFields = px.keyFieldCount();
            o.read = true;
        } catch (const std::exception &) {
        }
    }
    return o;
}

// Fields by their 1-based numbers: by name where known, else "#n".
std::vector<std::string> fieldNames(const std::vector<int> &numbers, const FieldDefs *defs)
{
    std::vector<std::string> out;
    for (int n : numbers)
        out.push_back(defs && n >= 1 && size_t(n) <= defs->size() ? (*defs)[size_t(n - 1)].name : "#" + std::to_string(n));
    return out;
}

// Autoincrement keys are referred to by long integer fields.
int keyKind(int code) { return code == paradox::tcAutoInc ? paradox::tcLong : code; }

std::optional<CheckValue> checkValue(const std::optional<std::string> &stored, const FieldDef &def, int codePage)
{
    if (!stored || stored->size() != size_t(def.width))
        return std::nullopt;
    CheckValue v;
    v.value = paradox::decodeStored(def, reinterpret_cast<const uint8_t *>(stored->data()), codePage);
    if (!appendNeutral(v.text, v.value))
        v.text.clear();
    return v;
}

// A value's place in the order minimum and maximum speak of, for the kinds whose order is plain
// (numbers, dates and times); none for text and the rest, whose order Paradox takes from the
// table's sort order.
std::optional<long double> orderOf(const Value &v)
{
    switch (v.kind) {
    case Value::Kind::Integer:
    case Value::Kind::Date:
    case Value::Kind::Time:
        return (long double)v.integer;
    case Value::Kind::Number:
    case Value::Kind::Currency:
        return (long double)v.number;
    case Value::Kind::DateTime:
        return (long double)v.integer * kDayMs + v.ms;
    default:
        return std::nullopt;
    }
}

bool sameName(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

const char *ruleWords(std::optional<bool> cascade) { return !cascade ? "неизвестно" : *cascade ? "каскадом" : "запрещено"; }
const char *ruleKey(std::optional<bool> cascade) { return !cascade ? "unknown" : *cascade ? "cascade" : "prohibit"; }

// The dependent's own .VAL must keep the same rule towards this table: Paradox writes it into
// both files. A dependent's .VAL that cannot be read whole is its own description's finding.
void crossCheck(TableInfo &t, const ValDependent &d, const FolderFiles &files, int codePage)
{
    std::string stem = baseName(d.table);
    stem = stem.substr(0, stem.find_last_of('.'));
    const std::string path = files.find(stem + ".val");
    const ValFile other = path.empty() ? ValFile{} : readValFile(path, codePage);
    if (std::any_of(other.damage.begin(), other.damage.end(), [](const Finding &f) { return f.kind != Finding::ValUnknownValue; }))
        return;
    for (const ValRule &r : other.rules) {
        if (r.name != d.name || !sameName(baseName(r.masterTable), t.name))
            continue;
        if (r.update != d.update)
            addFinding(t, {Finding::DependentRuleDiffers, {d.name, d.table, ruleWords(d.update), ruleWords(r.update)}});
        return;
    }
    addFinding(t, {Finding::DependentRuleMissing, {d.name, d.table}});
}

struct Broken {
    int64_t count = 0;
    std::string first;
    void add(int64_t record)
    {
        if (size_t(count) < kRecordsNamed)
            first += (first.empty() ? "" : ", ") + std::to_string(record + 1);
        else if (size_t(count) == kRecordsNamed)
            first += ", …";
        ++count;
    }
};

// Records that break a required field or a range, counted per field.
void checkRecords(TableInfo &t, const ParadoxFile &px)
{
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const FieldInfo &f = t.fields[i];
        if (!f.validity)
            continue;
        const ValidityInfo &v = *f.validity;
        const std::optional<long double> low = v.minimum ? orderOf(v.minimum->value) : std::nullopt;
        const std::optional<long double> high = v.maximum ? orderOf(v.maximum->value) : std::nullopt;
        if (!v.required && !low && !high)
            continue;
        Broken empty, outside;
        try {
            for (int64_t r = 0; r < px.recordCount(); ++r) {
                const Value value = px.value(r, int(i));
                if (value.kind == Value::Kind::Null) {
                    if (v.required)
                        empty.add(r);
                    continue;
                }
                const std::optional<long double> at = orderOf(value);
                if (at && ((low && *at < *low) || (high && *at > *high)))
                    outside.add(r);
            }
        } catch (const std::exception &) {
            // The reader has said what stops it; the records before are counted.
        }
        if (empty.count)
            addFinding(t, {Finding::RequiredBroken, {f.name, std::to_string(empty.count), empty.first}});
        if (outside.count)
            addFinding(t, {Finding::RangeBroken, {f.name, std::to_string(outside.count), outside.first}});
    }
}

} // namespace

void validity(TableInfo &t, const ParadoxFile &px, const std::string &valPath, CompanionInfo &companion,
              const FolderFiles &files)
{
    const ValFile val = readValFile(valPath, px.codePage());
    for (const Finding &d : val.damage) {
        if (d.kind == Finding::ValUnknownValue) {
            // A value no file seen holds: the file is not taken for damaged for it.
            addFinding(t, {Finding::ValidityUnknown, {companion.file, findingText(d)}});
            continue;
        }
        if (companion.state != CompanionInfo::Damaged) {
            companion.state = CompanionInfo::Damaged;
            companion.note = findingText(d);
        }
        addFinding(t, {Finding::ValidityDamaged, {companion.file, findingText(d)}});
    }
    if (val.changeCount >= 0 && val.changeCount != px.changeCount())
        addFinding(t, {Finding::ValidityStale,
                       {companion.file, std::to_string(val.changeCount), std::to_string(px.changeCount())}});

    // The checks belong to the fields the .VAL lists; where those are not the table's any more,
    // a check is put on the table's field of the same name and kind, if there is one.
    const FieldDefs &defs = px.fields();
    bool same = val.fields.size() == defs.size();
    for (size_t i = 0; same && i < defs.size(); ++i)
        same = val.fields[i].name == defs[i].name && val.fields[i].type == uint8_t(defs[i].nativeType) &&
               val.fields[i].size == defs[i].width;
    if (!val.fields.empty() && !same)
        addFinding(t, {Finding::ValidityFieldsDiffer, {companion.file}});
    const auto tableField = [&](size_t valField) -> int {
        if (same)
            return int(valField);
        const ValField &vf = val.fields[valField];
        for (size_t i = 0; i < defs.size(); ++i)
            if (defs[i].name == vf.name && uint8_t(defs[i].nativeType) == vf.type && defs[i].width == vf.size)
                return int(i);
        return -1;
    };

    for (const ValCheck &c : val.checks) {
        const int i = tableField(size_t(c.field));
        if (i < 0 || size_t(i) >= t.fields.size())
            continue;
        const FieldDef &def = defs[size_t(i)];
        ValidityInfo v;
        v.required = c.required;
        v.minimum = checkValue(c.minimum, def, px.codePage());
        v.maximum = checkValue(c.maximum, def, px.codePage());
        v.defaultValue = checkValue(c.defaultValue, def, px.codePage());
        v.picture = c.picture.value_or("");
        if (c.lookup) {
            v.lookup = LookupInfo{c.lookup->table, c.lookup->allCorrespondingFields, c.lookup->help};
            if (files.find(baseName(c.lookup->table)).empty())
                addFinding(t, {Finding::LookupTableMissing, {def.name, c.lookup->table}});
        }
        t.fields[size_t(i)].validity = v;
    }

    for (const ValRule &r : val.rules) {
        IntegrityInfo rule;
        rule.name = r.name;
        rule.fields = fieldNames(r.fields, &defs);
        rule.masterTable = r.masterTable;
        rule.updateRule = ruleKey(r.update);
        rule.deleteRule = "prohibit";
        rule.index = r.index;
        const Other master = openOther(files, r.masterTable);
        rule.masterFields = fieldNames(r.masterFields, master.read ? &master.fields : nullptr);
        if (!master.found) {
            addFinding(t, {Finding::MasterTableMissing, {r.name, r.masterTable}});
        } else if (master.read) {
            // The rule must name the master's whole key, in order, by fields of the same kinds.
            bool matches = int(r.masterFields.size()) == master.keyFields;
            for (size_t k = 0; matches && k < r.masterFields.size(); ++k) {
                const int mine = r.fields[k], theirs = r.masterFields[k];
                matches = theirs == int(k) + 1 && size_t(theirs) <= master.fields.size() && mine >= 1 && size_t(mine) <= defs.size() &&
                          keyKind(defs[size_t(mine - 1)].nativeType) ==
                              keyKind(master.fields[size_t(theirs - 1)].nativeType);
            }
            if (!matches)
                addFinding(t, {Finding::MasterKeyMismatch, {r.name, r.masterTable}});
        }
        t.referentialIntegrity.push_back(std::move(rule));
    }

    for (const ValDependent &d : val.dependents) {
        DependentInfo dep;
        dep.table = d.table;
        dep.rule = d.name;
        dep.updateRule = ruleKey(d.update);
        const Other detail = openOther(files, d.table);
        dep.fields = fieldNames(d.fields, detail.read ? &detail.fields : nullptr);
        if (!detail.found)
            addFinding(t, {Finding::DependentTableMissing, {d.name, d.table}});
        else
            crossCheck(t, d, files, px.codePage());
        t.dependents.push_back(std::move(dep));
    }

    checkRecords(t, px);
}

} // namespace tables::describe
