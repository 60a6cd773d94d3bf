/*
 * Writes the export as a psql script instead of running it. ScriptTarget builds the SQL text in
 * memory and writes it to a tables::Replacement in chunks, inside one transaction that the
 * constructor opens and commit() closes. Calls follow the Target order: createTable starts a COPY
 * block, append adds rows to it, endRows ends it, and then keys, indexes and constraints are
 * added. Whether the data satisfies those is only known when psql runs the script, so each is
 * wrapped in a DO block that falls back or raises a notice. loaded_ lists the data tables created
 * so far, for clearing their rows from the bookkeeping tables.
 */
#include "dbexport/script.h"

#include "dbexport/export.h"
#include "dbexport/pgdialect.h"
#include "tables/error.h"
#include "tables/file.h"

#include <optional>

namespace dbexport {

namespace {

// 1 << 20 is 1,048,576 bytes; buffered text is written out once it reaches this size.
constexpr size_t kChunk = 1 << 20;

class ScriptTarget final : public Target {
public:
    ScriptTarget(const std::string &path, const std::string &schema, bool replace)
        : out_(path), schema_(schema), replace_(replace)
    {
        // ON_ERROR_STOP makes psql halt at the first failing statement, so a failure never reaches
        // the COMMIT.
        text_ = std::string("-- Written by zorvik: psql -v ON_ERROR_STOP=1 -f THIS_FILE\n"
                            "\\set ON_ERROR_STOP on\n") +
                pg::kSessionSettings + "BEGIN;\n";
    }

    // 63 bytes is PostgreSQL's default identifier length limit.
    size_t maxNameBytes() const override { return 63; }
    // What the database holds is not known here: the script itself stops at a clash.
    std::vector<std::string> existing(const std::vector<std::string> &) override { return {}; }
    void drop(const std::string &table) override
    {
        add("DROP TABLE IF EXISTS " + pg::qualified(schema_, table) + ";\n");
    }

    void createTable(const TablePlan &table) override
    {
        // The bookkeeping tables are shared by loads, so they are created if missing and never
        // dropped.
        const bool own = table.name == kTablesTable || table.name == kColumnsTable;
        if (own) {
            std::string sql = pg::createTableSql(schema_, table);
            // Puts "IF NOT EXISTS " right after the leading "CREATE TABLE " of the generated
            // statement.
            sql.insert(std::string("CREATE TABLE ").size(), "IF NOT EXISTS ");
            add(sql + ";\n");
            // One of an earlier layout gets the columns added since (quietly where they are there).
            add("SET client_min_messages = warning;\n");
            for (const Column &c : table.columns)
                add("ALTER TABLE " + pg::qualified(schema_, table.name) + " ADD COLUMN IF NOT EXISTS " +
                    pg::quoteIdent(c.name) + " " + pg::typeName(c) + ";\n");
            add("RESET client_min_messages;\n");
            // With replace, rows about tables created earlier in this script are deleted so they
            // are not recorded twice; only tables created before this call are listed.
            if (replace_ && !loaded_.empty()) {
                std::string names;
                for (const std::string &n : loaded_)
                    names += (names.empty() ? "" : ", ") + pg::quoteLiteral(n);
                add("DELETE FROM " + pg::qualified(schema_, table.name) + " WHERE table_name IN (" + names +
                    ");\n");
            }
        } else {
            if (replace_)
                drop(table.name);
            add(pg::createTableSql(schema_, table) + ";\n");
            loaded_.push_back(table.name);
        }
        // Each table, bookkeeping tables included, gets its COPY block right after it is created;
        // columns_ keeps its columns for encoding the rows of append.
        add(pg::copyInSql(schema_, table) + ";\n");
        columns_ = table.columns;
    }

    void append(const Row &row) override
    {
        pg::appendCopyRow(text_, row, columns_);
        if (text_.size() >= kChunk)
            flush();
    }

    void endRows() override { add("\\.\n"); }

    bool addPrimaryKey(const TablePlan &table, const std::vector<std::string> &columns) override
    {
        // If the key's data has duplicates or nulls, a plain index named table + "_key" over the
        // same columns is made instead.
        Index fallback{table.name + "_key", columns, {}, false};
        add(guarded(pg::addPrimaryKeySql(schema_, table, columns), pg::createIndexSql(schema_, table, fallback),
                    "в ключевых полях таблицы " + table.name + " есть повторы: сделан индекс " + fallback.name));
        // Always true, because the outcome is decided only when psql runs the script.
        return true;
    }

    bool addIndex(const TablePlan &table, const Index &index) override
    {
        if (!index.unique) {
            add(pg::createIndexSql(schema_, table, index) + ";\n");
            return true;
        }
        // A unique index the data breaks is retried as the same index without uniqueness.
        Index plain = index;
        plain.unique = false;
        add(guarded(pg::createIndexSql(schema_, table, index), pg::createIndexSql(schema_, table, plain),
                    "значения ключа индекса " + index.name + " повторяются: он сделан неуникальным"));
        return true;
    }

    // What the rows hold is known where the script runs: there each rule is tried as it is, and
    // where the rows break it a CHECK or FOREIGN KEY is made NOT VALID and a NOT NULL is left
    // out, with a notice naming it.
    Made addConstraint(const TablePlan &table, const Constraint &c) override
    {
        const std::string sql = pg::addConstraintSql(schema_, table, c, false);
        const std::string what = "ограничение " + c.name + " таблицы " + table.name;
        // A NOT NULL that fails is only reported. Other constraints are retried NOT VALID on a
        // check or foreign key violation, and are left out when the master columns are not a key.
        if (c.kind == Constraint::NotNull)
            add("DO $zorvik$ BEGIN\n    " + sql + ";\nEXCEPTION WHEN not_null_violation THEN\n    RAISE NOTICE '%', " +
                pg::quoteLiteral(what + ": в поле есть пустые значения, NOT NULL не сделано") + ";\nEND $zorvik$;\n");
        else
            add("DO $zorvik$ BEGIN\n    " + sql + ";\nEXCEPTION WHEN check_violation OR foreign_key_violation THEN\n    " +
                pg::addConstraintSql(schema_, table, c, true) + ";\n    RAISE NOTICE '%', " +
                pg::quoteLiteral(what + ": данные его нарушают, сделано NOT VALID") +
                ";\nWHEN invalid_foreign_key THEN\n    RAISE NOTICE '%', " +
                pg::quoteLiteral(what + ": столбцы главной таблицы -- не её ключ, ограничение не сделано") +
                ";\nEND $zorvik$;\n");
        Made made;
        // Unchecked, because whether the constraint held is only known when the script runs.
        made.state = Made::Unchecked;
        return made;
    }

    void continueIdentity(const TablePlan &table, const Column &column) override
    {
        add(pg::continueIdentitySql(schema_, table, column) + ";\n");
    }

    bool verifies() const override { return false; }

    std::unique_ptr<RowReader> readBack(const TablePlan &) override
    {
        throw tables::Error("Скрипт psql нельзя прочитать обратно");
    }

    void commit() override
    {
        // COMMIT is buffered, then everything is flushed before out_.commit() hands the file over.
        add("COMMIT;\n");
        flush();
        out_.commit();
    }

private:
    void add(const std::string &s)
    {
        text_ += s;
        if (text_.size() >= kChunk)
            flush();
    }

    void flush()
    {
        out_.write(text_);
        text_.clear();
    }

    // `sql`, and where the data breaks its uniqueness `instead`, with a notice.
    static std::string guarded(const std::string &sql, const std::string &instead, const std::string &notice)
    {
        // Dollar quoting with $zorvik$ lets the embedded SQL keep its single quotes as they are.
        return "DO $zorvik$ BEGIN\n    " + sql + ";\nEXCEPTION WHEN unique_violation OR not_null_violation THEN\n    " +
               instead + ";\n    RAISE NOTICE '%', " + pg::quoteLiteral(notice) + ";\nEND $zorvik$;\n";
    }

    tables::Replacement out_;
    std::string schema_;
    bool replace_;
    // Script text not yet written to out_.
    std::string text_;
    std::vector<Column> columns_;
    std::vector<std::string> loaded_;
};

} // namespace

std::unique_ptr<Target> openScript(const std::string &path, const std::string &schema, bool replace)
{
    return std::make_unique<ScriptTarget>(path, schema, replace);
}

} // namespace dbexport
