#include "dbexport/export.h"
#include "dbexport/export_p.h"

#include "catalogue/doit.h"
#include "dbexport/plan.h"
#include "dbexport/rules.h"
#include "tables/dbffile.h"
#include "tables/dbflayout.h"
#include "tables/error.h"
#include "tables/file.h"
#include "tables/recordsource.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

namespace dbexport {

namespace {

// Findings named by record and field stop at this many a table: a table damaged throughout says
// how many more there were instead.
constexpr size_t kCellFindings = 100;

std::string nowUtc()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

const char *sourceWord(tables::CodePageVerdict::Source s)
{
    switch (s) {
    case tables::CodePageVerdict::Header: return "header";
    case tables::CodePageVerdict::CpgFile: return "cpg";
    case tables::CodePageVerdict::Text: return "text";
    case tables::CodePageVerdict::User: return "user";
    case tables::CodePageVerdict::Locale: return "locale";
    }
    return "";
}

Column col(const char *name, SqlType type, int width = 0)
{
    Column c;
    c.name = name;
    c.type = type;
    c.width = width;
    return c;
}

TablePlan tablesPlan()
{
    return {kTablesTable,
            {col("table_name", SqlType::Text), col("source_path", SqlType::Text), col("format", SqlType::Text),
             col("level", SqlType::Text), col("code_page", SqlType::Integer), col("code_page_source", SqlType::Text),
             col("code_page_mark", SqlType::Text), col("header_records", SqlType::Bigint),
             col("file_records", SqlType::Bigint), col("deleted_records", SqlType::Bigint),
             col("loaded_records", SqlType::Bigint), col("findings", SqlType::Text), col("notes", SqlType::Text),
             col("source_findings", SqlType::Text), col("error", SqlType::Text), col("loaded_at", SqlType::Timestamp)}};
}

TablePlan columnsPlan()
{
    return {kColumnsTable,
            {col("table_name", SqlType::Text), col("position", SqlType::Integer), col("field_name", SqlType::Text),
             col("native_type", SqlType::Text), col("native_name", SqlType::Text), col("width", SqlType::Integer),
             col("decimals", SqlType::Integer), col("column_name", SqlType::Text), col("sql_type", SqlType::Text),
             col("required", SqlType::Boolean), col("minimum", SqlType::Text), col("maximum", SqlType::Text),
             col("default_value", SqlType::Text), col("picture", SqlType::Text), col("lookup", SqlType::Text)}};
}

// zorvik_columns's columns before required ... lookup were added at its end.
constexpr size_t kColumnsBeforeChecks = 9;

Cell textCell(const std::string &s) { return Cell::of(s); }

// A field's checks as zorvik_columns records them: required, minimum, maximum, default_value,
// picture, lookup (NULL where the field has none; every cell NULL without a .VAL).
std::array<Cell, 6> validityCells(const tables::FieldInfo &f)
{
    std::array<Cell, 6> out{};
    if (!f.validity)
        return out;
    const tables::ValidityInfo &v = *f.validity;
    out[0] = Cell::of(v.required ? "t" : "f");
    if (v.minimum)
        out[1] = Cell::of(v.minimum->text);
    if (v.maximum)
        out[2] = Cell::of(v.maximum->text);
    if (v.defaultValue)
        out[3] = Cell::of(v.defaultValue->text);
    if (!v.picture.empty())
        out[4] = Cell::of(v.picture);
    if (v.lookup)
        out[5] = Cell::of(lookupText(*v.lookup));
    return out;
}
Cell countCell(const std::optional<int64_t> &n) { return n ? Cell::of(std::to_string(*n)) : Cell::none(); }

std::string lines(const std::vector<std::string> &v)
{
    std::string out;
    for (const std::string &s : v)
        out += (out.empty() ? "" : "\n") + s;
    return out;
}

std::string fileMessage(const std::string &path, const std::string &what)
{
    if (what.find(path) != std::string::npos)
        return what;
    return "Файл «" + path + "»: " + what;
}

bool cancelled(const Options &o) { return o.cancel && o.cancel->load(std::memory_order_relaxed); }

// A digest of rows in their canonical text, in order: equal digests and counts say that what was
// read back is what was loaded, without reading the table a second time.
class RowDigest {
public:
    void add(const Row &row)
    {
        for (const Cell &c : row)
            mix(c.null ? 0x9E3779B97F4A7C15ull : bytes(c.text));
        mix(0xA5A5A5A5u); // the end of a row
        ++rows_;
    }
    bool operator==(const RowDigest &) const = default;

private:
    // The text's bytes eight at a time, its length with them (so that "a" and "a\0" differ).
    static uint64_t bytes(std::string_view s)
    {
        uint64_t h = 0x243F6A8885A308D3ull ^ s.size();
        size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        if (i < s.size()) {
            uint64_t w = 0;
            std::memcpy(&w, s.data() + i, s.size() - i);
            h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
            h ^= h >> 29;
        }
        return h;
    }

    void mix(uint64_t v)
    {
        h_ ^= v + 0x9E3779B97F4A7C15ull + (h_ << 6) + (h_ >> 2);
        h_ *= 0x100000001B3ull;
    }
    uint64_t h_ = 0xCBF29CE484222325ull;
    int64_t rows_ = 0;
};

// One table's load: rows out of the source into the target, then the same rows again against
// what the target reads back.
class TableLoad {
public:
    TableLoad(Target &target, const SourcePlan &plan, const tables::RecordSource &source, TableResult &result)
        : target_(target), plan_(plan), source_(source), dbf_(dynamic_cast<const tables::DbfFile *>(&source)),
          result_(result)
    {
        // The reader's exact decimal text is asked only of the fields that have one; the dBASE
        // fields stored as plain text are made into cells from their bytes.
        for (size_t c = 0; c < plan_.fields.size(); ++c) {
            const tables::FieldDef &f = source_.fields().at(size_t(plan_.fields[c]));
            exact_.push_back(dbf_ && (f.nativeType == 'N' || f.nativeType == 'F' || f.nativeType == 'Y'));
            stored_.push_back(storedKind(plan_.table.columns[c], f, dbf_ != nullptr));
            anyStored_ = anyStored_ || stored_.back() != StoredKind::None;
        }
        if (dbf_)
            codePage_ = dbf_->codePage();
    }

    // False when cancelled.
    bool load(const Options &options)
    {
        target_.createTable(plan_.table);
        Row row(plan_.table.columns.size());
        const int64_t count = source_.recordCount();
        for (int64_t r = 0; r < count; ++r) {
            if ((r & 1023) == 0) {
                if (options.records)
                    options.records(r, count);
                if (cancelled(options))
                    return false;
            }
            // Only the source's failures are caught here: the target's end the load.
            try {
                // A dBASE record is found once for its deletion flag and its cells.
                const uint8_t *record = dbf_ ? dbf_->recordBytes(r) : nullptr;
                if (record ? record[0] == tables::dbflayout::kDeleted : source_.isDeleted(r)) {
                    ++result_.deleted;
                    continue;
                }
                cells(r, row, true, record);
            } catch (const tables::Error &e) {
                // The record area cannot be read from here on: what was read stays.
                finding("записи с " + std::to_string(r + 1) + " не прочитаны: " + e.detail());
                readable_ = r;
                break;
            }
            target_.append(row);
            loaded_.add(row);
            ++result_.records;
        }
        target_.endRows();
        tellProblems();
        return true;
    }

    // Compares the loaded rows with a second pass over the source. False when cancelled.
    bool verify(const Options &options)
    {
        // First the digest of what the target holds; only where it differs is the table read again
        // to find the records and fields that differ.
        {
            std::unique_ptr<RowReader> reader = target_.readBack(plan_.table);
            RowDigest back;
            Row row;
            for (int64_t n = 0; reader->next(row); ++n) {
                if ((n & 1023) == 0 && cancelled(options))
                    return false;
                back.add(row);
            }
            if (back == loaded_)
                return true;
        }
        std::unique_ptr<RowReader> reader = target_.readBack(plan_.table);
        Row expected(plan_.table.columns.size()), got;
        int64_t rows = 0, differences = 0;
        const int64_t count = std::min(readable_, source_.recordCount());
        for (int64_t r = 0; r < count; ++r) {
            if ((r & 1023) == 0 && cancelled(options))
                return false;
            if (source_.isDeleted(r))
                continue;
            cells(r, expected, false);
            if (!reader->next(got)) {
                finding("в базе " + std::to_string(rows) + " строк, а в таблице больше (первая недостающая -- запись " +
                        std::to_string(r + 1) + ")");
                return true;
            }
            ++rows;
            for (size_t c = 0; c < expected.size(); ++c) {
                if (c < got.size() && got[c] == expected[c])
                    continue;
                if (differences++ < int64_t(kCellFindings))
                    finding("запись " + std::to_string(r + 1) + ", поле «" + plan_.infos[c]->name +
                            "»: в базе " + shown(c < got.size() ? got[c] : Cell::none()) + ", в таблице " +
                            shown(expected[c]));
            }
        }
        if (reader->next(got))
            finding("в базе больше строк, чем загружено (" + std::to_string(rows) + ")");
        if (differences > int64_t(kCellFindings))
            finding("и ещё " + std::to_string(differences - int64_t(kCellFindings)) + " несовпадающих значений");
        return true;
    }

private:
    static std::string shown(const Cell &c)
    {
        if (c.null)
            return "NULL";
        std::string t = c.text.size() > 60 ? c.text.substr(0, 60) + "…" : c.text;
        return "«" + t + "»";
    }

    void finding(const std::string &s) { result_.findings.push_back(s); }

    // `record`: the dBASE record's bytes when the caller has them.
    void cells(int64_t r, Row &row, bool report, const uint8_t *record = nullptr)
    {
        if (!anyStored_)
            record = nullptr;
        else if (!record)
            record = dbf_->recordBytes(r);
        for (size_t c = 0; c < row.size(); ++c) {
            const int field = plan_.fields[c];
            if (record && stored_[c] != StoredKind::None) {
                const tables::FieldDef &f = source_.fields()[size_t(field)];
                if (storedCell(stored_[c], plan_.table.columns[c],
                               std::string_view(reinterpret_cast<const char *>(record) + f.offset, size_t(f.width)),
                               codePage_, row[c]))
                    continue;
            }
            const std::string exact = exact_[c] ? dbf_->decimalText(r, field) : std::string();
            std::string why;
            std::optional<Cell> cell = cellOf(plan_.table.columns[c], source_.wholeValue(r, field), exact, why);
            row[c] = cell ? std::move(*cell) : Cell::none();
            if (!cell && report)
                problem(c, r, why);
            if (record) // the record again: the value read may have moved the reader's cache
                record = dbf_->recordBytes(r);
        }
    }

    // The same problem in one field is told once, with its first record and how many there were.
    struct Problem {
        size_t column;
        std::string why;
        int64_t first;
        int64_t count;
    };

    void problem(size_t column, int64_t record, const std::string &why)
    {
        for (Problem &p : problems_)
            if (p.column == column && p.why == why) {
                ++p.count;
                return;
            }
        if (problems_.size() < kCellFindings)
            problems_.push_back({column, why, record, 1});
        else
            ++moreProblems_;
    }

public:
    // The cells written as NULL, as findings.
    void tellProblems()
    {
        for (const Problem &p : problems_)
            finding("запись " + std::to_string(p.first + 1) +
                    (p.count > 1 ? " и ещё " + std::to_string(p.count - 1) : std::string()) + ", поле «" +
                    plan_.infos[p.column]->name + "»: " + p.why + "; записано NULL");
        if (moreProblems_)
            finding("и ещё " + std::to_string(moreProblems_) + " значений записаны как NULL");
    }

private:

    Target &target_;
    const SourcePlan &plan_;
    const tables::RecordSource &source_;
    const tables::DbfFile *dbf_;
    TableResult &result_;
    int64_t readable_ = INT64_MAX;
    std::vector<Problem> problems_;
    std::vector<bool> exact_;
    std::vector<StoredKind> stored_;
    bool anyStored_ = false;
    int codePage_ = 0;
    RowDigest loaded_;
    int64_t moreProblems_ = 0;
};

// The rows of one of our own tables already in the target.
std::vector<Row> readAll(Target &target, const TablePlan &plan)
{
    std::vector<Row> rows;
    std::unique_ptr<RowReader> reader = target.readBack(plan);
    Row row;
    while (reader->next(row))
        rows.push_back(row);
    return rows;
}

} // namespace

int64_t Result::records() const
{
    int64_t n = 0;
    for (const TableResult &t : tables)
        n += t.records;
    return n;
}

int Result::loadedTables() const
{
    return int(std::count_if(tables.begin(), tables.end(), [](const TableResult &t) { return t.loaded; }));
}

int Result::status() const
{
    if (cancelled || loadedTables() == 0)
        return 2;
    for (const TableResult &t : tables)
        if (!t.loaded || !t.findings.empty())
            return 1;
    return 0;
}

Result exportTables(Target &target, const std::vector<std::string> &NameList, const std::vector<std::string> &PathList,
                    const Options &options)
{
    Result result;
    // Every table described first (Do it's build without the catalogue), so that the names are
    // known and checked before anything is written.
    const std::vector<tables::TableInfo> infos =
        catalogue::describeTables(NameList, PathList, {}, options.codePageOf ? catalogue::CodePageOf(options.codePageOf)
                                                                             : catalogue::CodePageOf());
    std::vector<std::string> paths;
    for (size_t i = 0; i < NameList.size(); ++i)
        paths.push_back(PathList[i] + NameList[i]);
    const size_t maxBytes = target.maxNameBytes();
    const std::vector<std::string> names = tableNames(paths, {kTablesTable, kColumnsTable}, maxBytes);

    // The tables that will be made: read, and with fields (a table of the same name in the target
    // is dropped only to be made again).
    std::vector<std::string> loading;
    for (size_t i = 0; i < infos.size(); ++i)
        if (infos[i].error.empty() && std::any_of(infos[i].fields.begin(), infos[i].fields.end(),
                                                   [](const tables::FieldInfo &f) { return !f.system; }))
            loading.push_back(names[i]);
    const std::vector<std::string> clashes = target.existing(loading);
    if (!clashes.empty() && !options.replace) {
        std::string list;
        for (const std::string &c : clashes)
            list += (list.empty() ? "«" : ", «") + c + "»";
        throw Clash("В базе уже есть " + std::string(clashes.size() == 1 ? "таблица " : "таблицы ") + list +
                            "; ничего не записано");
    }
    // Our own tables: their rows are kept (those of tables loaded again now left out), and they
    // are made again after the tables.
    const TablePlan ownTables = tablesPlan(), ownColumns = columnsPlan();
    std::vector<Row> oldTables, oldColumns;
    const std::set<std::string> reloaded(loading.begin(), loading.end());
    for (const std::string &own : target.existing({kTablesTable, kColumnsTable})) {
        const bool isTables = own == kTablesTable;
        const TablePlan &plan = isTables ? ownTables : ownColumns;
        std::vector<Row> rows;
        try {
            rows = readAll(target, plan);
        } catch (const tables::Error &) {
            if (isTables)
                throw;
            // zorvik_columns as it was before it held the fields' checks: its rows are kept, the
            // new columns NULL.
            TablePlan earlier = plan;
            earlier.columns.resize(kColumnsBeforeChecks);
            rows = readAll(target, earlier);
            for (Row &row : rows)
                row.resize(plan.columns.size());
        }
        for (Row &row : rows)
            if (!row.empty() && (row[0].null || !reloaded.count(row[0].text)))
                (isTables ? oldTables : oldColumns).push_back(std::move(row));
        target.drop(own);
    }
    for (const std::string &c : clashes)
        target.drop(c);

    // Index names share their name space with the tables' (in SQLite and PostgreSQL alike).
    std::set<std::string> indexNames;
    for (const std::string &name : names)
        indexNames.insert(tables::asciiLower(name));
    indexNames.insert(kTablesTable);
    indexNames.insert(kColumnsTable);
    std::vector<SourcePlan> plans(infos.size());
    // Every table planned before any is made: a FOREIGN KEY names its master's table and columns.
    const NameGiver constraintName = [&](const std::string &table, const std::string &suffix) {
        // Where the two do not fit, the table's name is cut, so the name still says what it is.
        const bool cut = maxBytes && table.size() + suffix.size() > maxBytes && suffix.size() <= maxBytes / 2;
        return uniqueIndexName(target, (cut ? cutName(table, maxBytes - suffix.size()) : table) + suffix, indexNames,
                               maxBytes);
    };
    for (size_t i = 0; i < infos.size(); ++i) {
        if (!infos[i].error.empty())
            continue;
        plans[i] = planColumns(infos[i], maxBytes);
        plans[i].table.name = names[i];
        planChecks(plans[i], constraintName);
    }
    planForeignKeys(infos, plans, constraintName);
    for (size_t i = 0; i < infos.size(); ++i) {
        const tables::TableInfo &info = infos[i];
        TableResult &t = result.tables.emplace_back();
        t.path = paths[i];
        t.table = names[i];
        if (!info.error.empty()) {
            t.error = fileMessage(t.path, info.error);
            continue;
        }
        if (cancelled(options)) {
            result.cancelled = true;
            return result;
        }
        if (options.progress)
            options.progress(int(i), int(infos.size()), t.path);
        SourcePlan &plan = plans[i];
        t.notes = plan.notes;
        if (plan.table.columns.empty()) {
            t.error = fileMessage(t.path, "в таблице нет полей, в базе она не создана");
            continue;
        }
        std::unique_ptr<tables::RecordSource> source;
        try {
            source = tables::openRecordSource(t.path, tables::ttDefault, options.codePageOf ? options.codePageOf(i) : 0);
        } catch (const tables::Error &e) {
            t.error = fileMessage(t.path, e.what());
            continue;
        }
        // The plan's columns are the reader's fields in order; a description that lists others
        // (a header read differently the second time) is not guessed at.
        if (source->fields().size() != plan.fields.size()) {
            t.error = fileMessage(t.path, "поля таблицы прочитаны не так, как при её описании");
            continue;
        }
        // What the reader found wrong on opening (records the header counts but the file lacks, a
        // memo file missing) means that not everything arrives.
        if (std::string warning = source->warning(); !warning.empty()) {
            const std::string named = "Файл «" + t.path + "»: ";
            if (warning.compare(0, named.size(), named) == 0)
                warning.erase(0, named.size());
            t.findings.push_back(warning);
        }
        TableLoad load(target, plan, *source, t);
        if (!load.load(options)) {
            result.cancelled = true;
            return result;
        }
        addConstraints(target, plan, t, false);
        addKeys(target, info, plan, t, indexNames);
        if (target.verifies() && !load.verify(options)) {
            result.cancelled = true;
            return result;
        }
        t.loaded = true;
        if (!target.verifies() && !plan.table.constraints.empty())
            t.notes.push_back("ограничения проверит psql при выполнении скрипта: где строки их нарушают, CHECK и "
                              "FOREIGN KEY делаются NOT VALID, NOT NULL не делается (NOTICE о каждом)");
    }
    // The links between tables, now that every table is there.
    for (size_t i = 0; i < infos.size(); ++i)
        if (result.tables[i].loaded)
            addConstraints(target, plans[i], result.tables[i], true);

    // Where everything came from.
    const std::string loadedAt = options.loadedAt.empty() ? nowUtc() : options.loadedAt;
    target.createTable(ownTables);
    for (const Row &row : oldTables)
        target.append(row);
    for (size_t i = 0; i < infos.size(); ++i) {
        const tables::TableInfo &info = infos[i];
        const TableResult &t = result.tables[i];
        const auto optionalText = [](const std::string &s) { return s.empty() ? Cell::none() : Cell::of(s); };
        target.append({textCell(t.table), textCell(t.path), optionalText(info.format), optionalText(info.level),
                       info.codePage.codePage ? Cell::of(std::to_string(info.codePage.codePage)) : Cell::none(),
                       info.codePage.codePage ? textCell(sourceWord(info.codePage.source)) : Cell::none(),
                       optionalText(info.codePage.mark), countCell(info.headerRecords), countCell(info.fileRecords),
                       countCell(info.deletedRecords), t.loaded ? Cell::of(std::to_string(t.records)) : Cell::none(),
                       optionalText(lines(t.findings)), optionalText(lines(t.notes)),
                       optionalText(lines(info.findings)), optionalText(t.error), Cell::of(loadedAt)});
    }
    target.endRows();
    target.createTable(ownColumns);
    for (const Row &row : oldColumns)
        target.append(row);
    for (size_t i = 0; i < infos.size(); ++i) {
        if (!result.tables[i].loaded)
            continue;
        const SourcePlan &plan = plans[i];
        for (size_t c = 0; c < plan.table.columns.size(); ++c) {
            const tables::FieldInfo &f = *plan.infos[c];
            const Column &column = plan.table.columns[c];
            target.append({textCell(plan.table.name), Cell::of(std::to_string(c + 1)), textCell(f.name),
                           textCell(f.nativeCode), textCell(f.nativeName), Cell::of(std::to_string(f.width)),
                           Cell::of(std::to_string(f.decimals)), textCell(column.name),
                           textCell(target.typeName(column)), validityCells(f)[0], validityCells(f)[1],
                           validityCells(f)[2], validityCells(f)[3], validityCells(f)[4], validityCells(f)[5]});
        }
    }
    target.endRows();
    if (cancelled(options)) {
        result.cancelled = true;
        return result;
    }
    // Nothing loaded: nothing changed either (the reasons are in the result).
    if (result.loadedTables() == 0)
        return result;
    target.commit();
    return result;
}

} // namespace dbexport
