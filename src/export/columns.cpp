/*
 * Turns the descriptions of tables, fields, index tags and companion files into rows of typed
 * cells and into Russian phrases for the export's formats. Small helpers build Cells. Each Cell
 * carries a kind plus a number, a borrowed view or an owned string. Four static column lists pair
 * each value with its names in the formats, and putText renders one cell as CSV text. The phrase
 * helpers (verdictText, flagsText, checksText, integrityLines, facts) join optional parts, and
 * facts() drops the empty ones.
 */
#include "export/columns.h"

#include "tables/codepage.h"
#include "tables/codepagechoice.h"

#include <charconv>
#include <cstdio>

namespace exporter {

namespace {

using tables::CodePageVerdict;
using tables::CompanionInfo;
using tables::FieldInfo;
using tables::IndexTagInfo;
using tables::TableInfo;

// Stable English keys for the machine formats, beside the Russian words of verdictText. A value
// outside the enum matches no case and falls to the final return.
const char *sourceKey(CodePageVerdict::Source s)
{
    switch (s) {
    case CodePageVerdict::Header: return "header";
    case CodePageVerdict::CpgFile: return "cpg";
    case CodePageVerdict::Text: return "text";
    case CodePageVerdict::User: return "user";
    case CodePageVerdict::Locale: return "locale";
    }
    return "locale";
}

// Same scheme for a companion's state: a value outside the enum falls to the final return and
// reads as found.
const char *stateKey(CompanionInfo::State s)
{
    switch (s) {
    case CompanionInfo::Found: return "found";
    case CompanionInfo::Missing: return "missing";
    case CompanionInfo::Damaged: return "damaged";
    }
    return "found";
}

// Rounds to the nearest whole percent by adding half the divisor before dividing: 64 of 66 gives
// (6400 + 33) / 66 = 97. Nothing was checked gives an empty string, which also keeps the division
// off zero.
std::string percent(const CodePageVerdict &v)
{
    if (v.lettersChecked == 0)
        return {};
    return std::to_string((v.lettersFit * 100 + v.lettersChecked / 2) / v.lettersChecked) + "%";
}

// The code page verdict in words: "866 — по заголовку (0x65)", "1251 — по тексту, 97% букв
// читаются (64 из 66)".
std::string verdictText(const TableInfo &t)
{
    // An unknown code page yields an empty string, which facts() drops together with its label.
    if (!t.codePageKnown)
        return {};
    const CodePageVerdict &v = t.codePage;
    std::string s = tables::codepage::displayName(v.codePage) + " — ";
    switch (v.source) {
    case CodePageVerdict::Header: s += "по заголовку таблицы"; break;
    case CodePageVerdict::CpgFile: s += "по файлу .cpg"; break;
    case CodePageVerdict::Text: s += "по тексту таблицы"; break;
    case CodePageVerdict::User: s += "выбрана пользователем"; break;
    case CodePageVerdict::Locale: s += "по языку системы"; break;
    }
    // The mark, where there is one, goes in parentheses right after the source.
    if (!v.mark.empty())
        s += " (" + v.mark + ")";
    // The letter count is added only when some letters were checked, so percent() never divides by
    // zero here.
    if (v.lettersChecked > 0)
        s += "; букв читается " + percent(v) + " (" + std::to_string(v.lettersFit) + " из " +
             std::to_string(v.lettersChecked) + ")";
    return s;
}

// Russian state for the companion column; an unmatched value gives an empty string.
std::string companionState(CompanionInfo::State s)
{
    switch (s) {
    case CompanionInfo::Found: return "есть";
    case CompanionInfo::Missing: return "нет";
    case CompanionInfo::Damaged: return "повреждён";
    }
    return {};
}

// Unknown kinds are shown as they are, so an unlisted kind still appears, only untranslated.
std::string companionKind(const std::string &kind)
{
    if (kind == "memo") return "примечания";
    if (kind == "blob") return "BLOB";
    if (kind == "index") return "индекс";
    if (kind == "cpg") return "кодовая страница";
    if (kind == "primary-index") return "первичный индекс";
    if (kind == "secondary-index") return "вторичный индекс";
    if (kind == "validity") return "проверки значений";
    if (kind == "view") return "вид таблицы";
    if (kind == "family") return "семейство";
    return kind;
}

// Words joined by ", ".
class List {
public:
    // The separator goes in only before the second and later words; a List with nothing added
    // gives an empty string.
    void add(const std::string &word) { s_ += (s_.empty() ? "" : ", ") + word; }
    std::string &text() { return s_; }

private:
    std::string s_;
};

// The autoincrement details stay one item, so the result can read "ключ, автоприращение, следующее
// 5, шаг 1"; a field with no flags gives an empty string.
std::string flagsText(const FieldInfo &f)
{
    List s;
    if (f.key) s.add("ключ");
    if (f.nullable) s.add("может быть пустым (NULL)");
    if (f.binary) s.add("двоичное");
    if (f.system) s.add("системное");
    if (f.autoIncrement) {
        std::string a = "автоприращение";
        if (f.autoNext)
            a += ", следующее " + std::to_string(*f.autoNext);
        if (f.autoStep)
            a += ", шаг " + std::to_string(*f.autoStep);
        s.add(a);
    }
    // text() returns a reference to the local List's string, so moving from it avoids a copy.
    return std::move(s.text());
}

// Only "cascade" and "prohibit" are known; any other rule, empty included, reads as "неизвестно".
const char *ruleWord(const std::string &rule)
{
    return rule == "cascade" ? "каскадом" : rule == "prohibit" ? "запрещено" : "неизвестно";
}

std::string joined(const std::vector<std::string> &words)
{
    List s;
    for (const std::string &w : words)
        s.add(w);
    return std::move(s.text());
}

// "Проверки": what the .VAL asks of the field's values.
std::string checksText(const FieldInfo &f)
{
    // Empty for a field without validity checks. Otherwise the parts are joined with "; " rather
    // than List's commas, in a fixed order: required, minimum, maximum, default, picture, lookup.
    if (!f.validity)
        return {};
    const tables::ValidityInfo &v = *f.validity;
    std::string s;
    const auto add = [&s](const std::string &part) { s += (s.empty() ? "" : "; ") + part; };
    if (v.required)
        add("обязательное");
    if (v.minimum)
        add("не меньше " + v.minimum->text);
    if (v.maximum)
        add("не больше " + v.maximum->text);
    if (v.defaultValue)
        add("по умолчанию " + v.defaultValue->text);
    if (!v.picture.empty())
        add("шаблон " + v.picture);
    if (v.lookup)
        add("подстановка из " + v.lookup->table);
    return s;
}

// A missing value becomes an empty string, which facts() drops together with its label.
std::string opt(const std::optional<int64_t> &v) { return v ? std::to_string(*v) : std::string(); }

// Only the known counts are listed: a table with just a file count gives "в файле 120".
std::string recordsText(const TableInfo &t)
{
    List s;
    if (t.headerRecords)
        s.add("по заголовку " + std::to_string(*t.headerRecords));
    if (t.fileRecords)
        s.add("в файле " + std::to_string(*t.fileRecords));
    if (t.deletedRecords)
        s.add("удалённых " + std::to_string(*t.deletedRecords));
    return std::move(s.text());
}

std::string tagText(const IndexTagInfo &g)
{
    List s;
    if (g.descending) s.add("по убыванию");
    if (g.unique) s.add("уникальный");
    if (!g.filter.empty()) s.add("условие: " + g.filter);
    return std::move(s.text());
}

// Masks to one byte and prints two uppercase hex digits, so a version byte of 3 reads "0x03"; the
// callers check versionByte >= 0 first.
std::string versionText(const TableInfo &t)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%02X", unsigned(t.versionByte) & 0xFFu);
    return b;
}

// ---------------------------------------------------------------- cells

Cell of(Cell::Kind kind)
{
    // The base of every builder below: a Cell of the given kind, its other members left at their
    // defaults.
    Cell c;
    c.kind = kind;
    return c;
}

// An Absent cell stands for a value whose JSON group is left out, such as an unknown code page or
// an uncatalogued field; putText still writes its text for CSV.
Cell absent() { return of(Cell::Absent); }

Cell number(int64_t v)
{
    Cell c = of(Cell::Number);
    c.number = v;
    return c;
}

// An empty optional gives a default Cell{}, the same empty value the column lists use for anything
// unknown.
Cell number(const std::optional<int64_t> &v) { return v ? number(*v) : Cell{}; }

// Borrows: the cell keeps only a view, so `v` must outlive the cell, as the TableInfo fields and
// string literals passed here do. A string built on the spot must go through made() instead.
Cell text(std::string_view v, Cell::Kind kind = Cell::Text)
{
    Cell c = of(kind);
    c.view = v;
    return c;
}

// Owns its text, for values built on the spot; also used with Cell::Absent to carry CSV text for
// an absent JSON group.
Cell made(std::string v, Cell::Kind kind = Cell::Text)
{
    Cell c = of(kind);
    c.owned = std::move(v);
    return c;
}

// OptText marks text that may be empty; putText writes it exactly like Text.
Cell optText(std::string_view v) { return text(v, Cell::OptText); }

// The truth value is kept in `number`; putText prints it as "true" or "false".
Cell flag(bool v)
{
    Cell c = of(Cell::Bool);
    c.number = v;
    return c;
}

// The pointer to member picks which bound or default to read, so one helper serves three CSV
// columns. Empty when the field has no checks or that value is unset; the cell borrows the
// FieldInfo's text.
Cell checkValue(const FieldInfo &f, const std::optional<tables::CheckValue> tables::ValidityInfo::*which)
{
    if (!f.validity || !((*f.validity).*which))
        return {};
    return text(((*f.validity).*which)->text);
}

} // namespace

// The CSV word for a lookup that fills all corresponding fields rather than only this one.
const char *lookupFieldsKey(const tables::LookupInfo &l) { return l.allCorrespondingFields ? "all-corresponding" : "just-this"; }

// Russian lines on the table's links in a fixed order: lookups field by field, then its
// referential integrity rules, then the tables that depend on it.
std::vector<std::string> integrityLines(const TableInfo &t)
{
    std::vector<std::string> out;
    for (const FieldInfo &f : t.fields)
        if (f.validity && f.validity->lookup) {
            const tables::LookupInfo &l = *f.validity->lookup;
            out.push_back("Поле " + f.name + ": подстановка из таблицы " + l.table + " (" +
                          (l.allCorrespondingFields ? "все соответствующие поля" : "только это поле") + "; " +
                          (l.help ? "с подсказкой" : "без подсказки") + ")");
        }
    // The noun follows the count: "поле" for one field, "поля" for more; the index is named only
    // where the rule gives one.
    for (const tables::IntegrityInfo &r : t.referentialIntegrity)
        out.push_back("Ссылочная целостность «" + r.name + "»: " + (r.fields.size() == 1 ? "поле " : "поля ") +
                      joined(r.fields) + " → " + r.masterTable + " (" + joined(r.masterFields) +
                      "); изменение ключа: " + ruleWord(r.updateRule) + "; удаление: " + ruleWord(r.deleteRule) +
                      (r.index.empty() ? "" : "; индекс " + r.index));
    for (const tables::DependentInfo &d : t.dependents)
        out.push_back("Зависимая таблица " + d.table + " (" + joined(d.fields) + ") по «" + d.rule +
                      "»; изменение ключа: " + ruleWord(d.updateRule));
    return out;
}

// One line per link from this table to another, "table (fields) → master (fields)": integrity
// rules first, then lookups.
std::vector<std::string> linkLines(const TableInfo &t)
{
    std::vector<std::string> out;
    for (const tables::IntegrityInfo &r : t.referentialIntegrity)
        out.push_back(t.name + " (" + joined(r.fields) + ") → " + r.masterTable + " (" + joined(r.masterFields) +
                      "): ссылочная целостность «" + r.name + "»");
    for (const FieldInfo &f : t.fields)
        if (f.validity && f.validity->lookup)
            out.push_back(t.name + " (" + f.name + ") → " + f.validity->lookup->table + ": подстановка");
    return out;
}

// Keeps the rule words as stored, untranslated, with ASCII arrows and entries separated by "; ".
std::string integrityCsv(const TableInfo &t)
{
    std::string s;
    for (const tables::IntegrityInfo &r : t.referentialIntegrity)
        s += (s.empty() ? "" : "; ") + r.name + ": " + joined(r.fields) + " -> " + r.masterTable + " (" +
             joined(r.masterFields) + "), update " + r.updateRule + ", delete " + r.deleteRule;
    return s;
}

// Same form for the tables that depend on this one; only their update rule is recorded.
std::string dependentsCsv(const TableInfo &t)
{
    std::string s;
    for (const tables::DependentInfo &d : t.dependents)
        s += (s.empty() ? "" : "; ") + d.table + " (" + joined(d.fields) + "): " + d.rule + ", update " + d.updateRule;
    return s;
}

// Renders one cell for CSV: Absent and text kinds write their string, Null writes nothing, numbers
// go through to_chars, and flags become "true" or "false".
void putText(std::string &out, const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Absent:
        out += cell.text(); // what CSV keeps of a value whose JSON group is absent
        return;
    case Cell::Null:
        return;
    case Cell::Number: {
        char b[24];
        // 24 bytes hold any int64_t, which needs at most 19 digits plus a sign.
        const auto r = std::to_chars(b, b + sizeof b, cell.number);
        out.append(b, r.ptr);
        return;
    }
    case Cell::Text:
    case Cell::OptText:
        out += cell.text();
        return;
    case Cell::Bool:
        out += cell.number ? "true" : "false";
        return;
    }
}

// The columns in the order of each format: JSON and CSV take theirs in list order, HTML and
// Markdown theirs.
const std::vector<Column<TableInfo>> &tableColumns()
{
    using T = const TableInfo &;
    // Built once on the first call and shared by reference. Each entry gives, in order, a heading
    // for HTML and Markdown, a flag, a JSON group, a JSON name, a CSV name and the value. A
    // nullptr name keeps the column out of that format, as the two encrypted entries show.
    static const std::vector<Column<TableInfo>> columns = {
        {nullptr, false, nullptr, "number", "table_number", [](T t) { return t.number > 0 ? number(t.number) : Cell{}; }},
        {nullptr, false, nullptr, "name", "name", [](T t) { return text(t.name); }},
        {nullptr, false, nullptr, "folder", "folder", [](T t) { return text(t.folder); }},
        {nullptr, false, nullptr, "path", "path", [](T t) { return text(t.path); }},
        {nullptr, false, nullptr, "error", "error", [](T t) { return optText(t.error); }},
        {nullptr, false, nullptr, "format", "format", [](T t) { return optText(t.format); }},
        {nullptr, false, nullptr, "level", "level", [](T t) { return optText(t.level); }},
        {nullptr, false, nullptr, "versionByte", nullptr,
         [](T t) { return t.versionByte >= 0 ? made(versionText(t)) : Cell{}; }},
        {nullptr, false, "codePage", "codePage", nullptr,
         [](T t) { return t.codePageKnown ? number(t.codePage.codePage) : absent(); }},
        {nullptr, false, "codePage", "name", "code_page",
         [](T t) { return t.codePageKnown ? made(tables::codepage::displayName(t.codePage.codePage)) : absent(); }},
        {nullptr, false, "codePage", "source", "code_page_source",
         [](T t) { return t.codePageKnown ? text(sourceKey(t.codePage.source)) : absent(); }},
        {nullptr, false, "codePage", "mark", nullptr, [](T t) { return t.codePageKnown ? optText(t.codePage.mark) : absent(); }},
        {nullptr, false, "codePage", "lettersChecked", nullptr,
         [](T t) { return t.codePageKnown ? number(t.codePage.lettersChecked) : absent(); }},
        {nullptr, false, "codePage", "lettersFit", nullptr,
         [](T t) { return t.codePageKnown ? number(t.codePage.lettersFit) : absent(); }},
        {nullptr, false, "records", "header", "header_records", [](T t) { return number(t.headerRecords); }},
        {nullptr, false, "records", "file", "file_records", [](T t) { return number(t.fileRecords); }},
        {nullptr, false, "records", "deleted", "deleted_records", [](T t) { return number(t.deletedRecords); }},
        {nullptr, false, nullptr, "lastUpdate", "last_update", [](T t) { return optText(t.lastUpdate); }},
        {nullptr, false, nullptr, "headerLength", "header_length", [](T t) { return number(t.headerLength); }},
        {nullptr, false, nullptr, "recordLength", "record_length", [](T t) { return number(t.recordLength); }},
        {nullptr, false, nullptr, "blockSize", nullptr, [](T t) { return number(t.blockSize); }},
        {nullptr, false, nullptr, "fileSize", "file_size", [](T t) { return number(t.fileSize); }},
        {nullptr, false, nullptr, "fileTime", "file_time", [](T t) { return optText(t.fileTime); }},
        // JSON always says whether the table is encrypted; CSV leaves it empty for a table not read.
        {nullptr, false, nullptr, "encrypted", nullptr, [](T t) { return flag(t.encrypted); }},
        {nullptr, false, nullptr, nullptr, "encrypted", [](T t) { return t.error.empty() ? flag(t.encrypted) : Cell{}; }},
        {nullptr, false, nullptr, nullptr, "findings",
         [](T t) {
             // Findings are joined with single spaces into one cell.
             std::string s;
             for (const std::string &f : t.findings)
                 s += (s.empty() ? "" : " ") + f;
             return made(std::move(s));
         }},
    };
    return columns;
}

// The heading-only entries ("Тип в файле", "Признаки", "Проверки") combine values that JSON and
// CSV take apart as separate columns.
const std::vector<Column<FieldInfo>> &fieldColumns()
{
    using F = const FieldInfo &;
    // For a field without autoincrement, next and step go out as Absent cells holding whatever
    // values exist, so JSON drops the group while CSV still shows them.
    static const std::vector<Column<FieldInfo>> columns = {
        {"№", true, nullptr, "number", "field_number", [](F f) { return number(f.number); }},
        {"Имя", false, nullptr, "name", "field_name", [](F f) { return text(f.name); }},
        {"В каталоге: имя", false, "catalogue", "name", "catalogue_name",
         [](F f) { return f.catalogued ? text(f.catalogueName) : absent(); }},
        {"тип", false, "catalogue", "type", "catalogue_type", [](F f) { return f.catalogued ? text(f.catalogueType) : absent(); }},
        {"размер", true, "catalogue", "size", "catalogue_size", [](F f) { return f.catalogued ? number(f.catalogueSize) : absent(); }},
        {"Тип в файле", false, nullptr, nullptr, nullptr, [](F f) { return made(f.nativeCode + " " + f.nativeName); }},
        {nullptr, false, "native", "code", "native_code", [](F f) { return text(f.nativeCode); }},
        {nullptr, false, "native", "name", "native_name", [](F f) { return text(f.nativeName); }},
        {"Ширина", true, nullptr, "width", "width", [](F f) { return number(f.width); }},
        {"Дес.", true, nullptr, "decimals", "decimals", [](F f) { return number(f.decimals); }},
        {"Смещение", true, nullptr, "offset", "offset", [](F f) { return number(f.offset); }},
        {"Признаки", false, nullptr, nullptr, nullptr, [](F f) { return made(flagsText(f)); }},
        {nullptr, false, nullptr, "nullable", "nullable", [](F f) { return flag(f.nullable); }},
        {nullptr, false, nullptr, "binary", "binary", [](F f) { return flag(f.binary); }},
        {nullptr, false, nullptr, "system", "system", [](F f) { return flag(f.system); }},
        {nullptr, false, nullptr, "key", "key", [](F f) { return flag(f.key); }},
        {nullptr, false, "autoIncrement", "next", "autoincrement_next",
         [](F f) { return f.autoIncrement ? number(f.autoNext) : made(opt(f.autoNext), Cell::Absent); }},
        {nullptr, false, "autoIncrement", "step", "autoincrement_step",
         [](F f) { return f.autoIncrement ? number(f.autoStep) : made(opt(f.autoStep), Cell::Absent); }},
        // The validity checks of a Paradox field (.VAL): one column for people, their parts in
        // CSV at the end of its lines (JSON writes them as an object of their own).
        {"Проверки", false, nullptr, nullptr, nullptr, [](F f) { return made(checksText(f)); }},
        {nullptr, false, nullptr, nullptr, "validity_required",
         [](F f) { return f.validity ? flag(f.validity->required) : Cell{}; }},
        {nullptr, false, nullptr, nullptr, "validity_minimum", [](F f) { return checkValue(f, &tables::ValidityInfo::minimum); }},
        {nullptr, false, nullptr, nullptr, "validity_maximum", [](F f) { return checkValue(f, &tables::ValidityInfo::maximum); }},
        {nullptr, false, nullptr, nullptr, "validity_default",
         [](F f) { return checkValue(f, &tables::ValidityInfo::defaultValue); }},
        {nullptr, false, nullptr, nullptr, "validity_picture", [](F f) { return f.validity ? text(f.validity->picture) : Cell{}; }},
        {nullptr, false, nullptr, nullptr, "lookup_table",
         [](F f) { return f.validity && f.validity->lookup ? text(f.validity->lookup->table) : Cell{}; }},
        {nullptr, false, nullptr, nullptr, "lookup_fields",
         [](F f) { return f.validity && f.validity->lookup ? text(lookupFieldsKey(*f.validity->lookup)) : Cell{}; }},
        {nullptr, false, nullptr, nullptr, "lookup_help",
         [](F f) { return f.validity && f.validity->lookup ? flag(f.validity->lookup->help) : Cell{}; }},
    };
    return columns;
}

const std::vector<Column<IndexTagInfo>> &tagColumns()
{
    using G = const IndexTagInfo &;
    // No tag column has a CSV name, so CSV leaves index tags out; the human table merges the
    // descending, unique and filter flags into "Свойства".
    static const std::vector<Column<IndexTagInfo>> columns = {
        {"Файл", false, nullptr, "file", nullptr, [](G g) { return text(g.file); }},
        {"Тег", false, nullptr, "name", nullptr, [](G g) { return text(g.name); }},
        {"Выражение", false, nullptr, "expression", nullptr, [](G g) { return text(g.expression); }},
        {nullptr, false, nullptr, "descending", nullptr, [](G g) { return flag(g.descending); }},
        {nullptr, false, nullptr, "unique", nullptr, [](G g) { return flag(g.unique); }},
        {nullptr, false, nullptr, "filter", nullptr, [](G g) { return optText(g.filter); }},
        {"Свойства", false, nullptr, nullptr, nullptr, [](G g) { return made(tagText(g)); }},
    };
    return columns;
}

const std::vector<Column<CompanionInfo>> &companionColumns()
{
    using C = const CompanionInfo &;
    // These columns have no CSV names either: JSON gets the raw kind and state keys, and the human
    // table the translated purpose and state.
    static const std::vector<Column<CompanionInfo>> columns = {
        {nullptr, false, nullptr, "kind", nullptr, [](C c) { return text(c.kind); }},
        {"Файл", false, nullptr, "file", nullptr, [](C c) { return text(c.file); }},
        {"Назначение", false, nullptr, nullptr, nullptr, [](C c) { return made(companionKind(c.kind)); }},
        {nullptr, false, nullptr, "state", nullptr, [](C c) { return text(stateKey(c.state)); }},
        {nullptr, false, nullptr, "note", nullptr, [](C c) { return optText(c.note); }},
        {"Состояние", false, nullptr, nullptr, nullptr,
         [](C c) {
             // The note, if any, follows the state after a colon.
             Cell cell = made(companionState(c.state) + (c.note.empty() ? "" : ": " + c.note));
             // Missing and damaged companions are marked as alerts.
             cell.alert = c.state != CompanionInfo::Found;
             return cell;
         }},
    };
    return columns;
}

// A table with no catalogue number (zero or less) shows a dash.
std::string numberOrDash(const TableInfo &t) { return t.number > 0 ? std::to_string(t.number) : "—"; }

// Label and value pairs for a table's card, in a fixed order; add() skips empty values, so an
// unknown fact leaves no row.
std::vector<std::pair<std::string, std::string>> facts(const TableInfo &t)
{
    std::vector<std::pair<std::string, std::string>> f;
    auto add = [&](const char *label, const std::string &value) {
        if (!value.empty())
            f.emplace_back(label, value);
    };
    add("Номер в каталоге", t.number > 0 ? std::to_string(t.number) : "");
    add("Полный путь", t.path);
    add("Ошибка", t.error);
    // The level, where known, is shown instead of the bare format.
    add("Формат", t.level.empty() ? t.format : t.level);
    // The label depends on the format: a Paradox table reads "Версия файла", any other "Код
    // версии".
    if (t.versionByte >= 0)
        add(t.format == "Paradox" ? "Версия файла" : "Код версии", versionText(t));
    add("Кодовая страница", verdictText(t));
    add("Записей", recordsText(t));
    add("Дата последнего изменения", t.lastUpdate);
    add("Длина заголовка, байт", opt(t.headerLength));
    add("Длина записи, байт", opt(t.recordLength));
    add("Размер блока, байт", opt(t.blockSize));
    add("Размер файла, байт", opt(t.fileSize));
    add("Время файла (UTC)", t.fileTime);
    // Encryption is stated only for tables read without error, as in the CSV column.
    if (t.error.empty())
        add("Зашифрована", t.encrypted ? "да" : "нет");
    // Key fields are joined with commas; a table with none gives an empty value and no row.
    List keys;
    for (const std::string &k : t.keyFields)
        keys.add(k);
    add("Ключевые поля", keys.text());
    return f;
}

} // namespace exporter
