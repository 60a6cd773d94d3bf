#pragma once
// Where a database export writes: one SQLite file, one PostgreSQL database, or a psql script. The
// export (plan, load, verify) is written once over this interface; each target only knows its
// dialect, how rows travel (prepared inserts, COPY) and how to read them back. Plain C++, no Qt.
//
// Cells travel in one canonical text, the same on the way in and on the way back, so that the
// verification compares strings and a difference can be named by record and field:
//   Null      no value (a blank number or date, a VFP null, a logical "?")
//   Text      UTF-8, trailing blanks trimmed (memo text as it is)
//   Integer   decimal digits with an optional '-': -1234
//   Numeric   plain decimal with exactly `decimals` digits after a dot ("12.50"; none: "12"); where
//             the column declares no precision (width 0), the shortest plain decimal ("1234.5")
//   Double    the shortest text that reads back as the same double ("0.1", "1e+100")
//   Date      YYYY-MM-DD
//   Time      HH:MM:SS, with .mmm when there are milliseconds
//   Timestamp YYYY-MM-DD HH:MM:SS, with .mmm when there are milliseconds
//   Boolean   "t" or "f"
//   Bytes     the bytes themselves (not hexadecimal); the target encodes them as its dialect needs
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbexport {

enum class SqlType { Text, Varchar, Integer, Bigint, Numeric, Double, Date, Time, Timestamp, Boolean, Bytes };

struct Cell {
    bool null = true;
    std::string text;        // canonical, see above

    static Cell none() { return {}; }
    static Cell of(std::string s) { return {false, std::move(s)}; }
    bool operator==(const Cell &) const = default;
};

struct Column {
    std::string name;        // as in the database (decoded, uncut; the target quotes it)
    SqlType type = SqlType::Text;
    int width = 0;           // Varchar: characters; Numeric: precision (0: none declared)
    int decimals = 0;        // Numeric: scale
    bool identity = false;   // autoincrement: an integer key the database continues
    Cell defaultValue{};     // the column's DEFAULT in the canonical text; null: none
};

struct Index {
    std::string name;        // unique among the target's indexes
    std::vector<std::string> columns;
    std::vector<bool> descending;   // per column; empty: all ascending
    bool unique = false;
};

// A rule on a table's rows. NOT NULL and CHECK are made after its rows, a FOREIGN KEY after every
// table (SQLite, which cannot add them to a table, puts them into CREATE TABLE and loads with
// CHECK constraints ignored and foreign keys off). Where the rows break a rule, the target decides
// what it can keep (Made).
struct Constraint {
    enum Kind { NotNull, Check, ForeignKey };
    Kind kind = NotNull;
    std::string name;                   // unique among the target's names, within its limit
    std::vector<std::string> columns;   // this table's
    // Check: the column's value at least `minimum` and at most `maximum` (canonical text of the
    // column's type; null: no bound); NULL passes.
    Cell minimum, maximum;
    // ForeignKey: the columns' values (all of them given) are a key of `master`.
    std::string master;
    std::vector<std::string> masterColumns;
    std::string onUpdate = "NO ACTION", onDelete = "NO ACTION"; // CASCADE, RESTRICT or NO ACTION
};

struct TablePlan {
    std::string name;        // as in the database (the target quotes it)
    std::vector<Column> columns;
    std::vector<Constraint> constraints{};
};

// What became of a constraint.
struct Made {
    enum State {
        Valid,       // made, and the rows keep it
        Broken,      // made over rows that break it (PostgreSQL: NOT VALID; SQLite: in the table,
                     // not enforced on the rows already there)
        NotMade,     // the rows break it and the dialect cannot keep it so (NOT NULL); or the
                     // database refused it (`why` says)
        Unchecked,   // a script: made when it runs, NOT VALID there if the rows break it
    };
    State state = Valid;
    int64_t rows = 0;                   // Broken, NotMade: how many rows break it (-1: not known)
    std::vector<int64_t> first;         // the first of them, 1-based in the order loaded (where known)
    std::string why;                    // the database's words when it refused
};

using Row = std::vector<Cell>;

// Rows read back from a loaded table, in the order they were appended, in the canonical text.
class RowReader {
public:
    virtual ~RowReader() = default;
    // False at the end.
    virtual bool next(Row &row) = 0;
};

// One target. Every call may throw tables::Error with a Russian message naming what failed;
// nothing the target did before commit() is visible to others, and a target destroyed without
// commit() leaves the database or file as it was.
class Target {
public:
    virtual ~Target() = default;

    // The longest name the dialect keeps, in bytes (PostgreSQL cuts names at 63); 0: no limit.
    virtual size_t maxNameBytes() const = 0;
    // The names among `tables` that already exist in the target.
    virtual std::vector<std::string> existing(const std::vector<std::string> &tables) = 0;
    // Drops a table that exists.
    virtual void drop(const std::string &table) = 0;

    virtual void createTable(const TablePlan &table) = 0;
    // Appends rows to the table made last; `row` has one cell per column.
    virtual void append(const Row &row) = 0;
    // The last row of the table made last has been appended.
    virtual void endRows() = 0;
    // After endRows: makes the key of `columns`. False (and nothing made) where the data holds
    // duplicates; the caller then makes an ordinary index and says so.
    virtual bool addPrimaryKey(const TablePlan &table, const std::vector<std::string> &columns) = 0;
    // False (and nothing made) for a unique index the data breaks.
    virtual bool addIndex(const TablePlan &table, const Index &index) = 0;
    // After endRows (NOT NULL, CHECK) or once every table is loaded (FOREIGN KEY): makes one of
    // `table.constraints`, or says why it could not.
    virtual Made addConstraint(const TablePlan &table, const Constraint &constraint) = 0;
    // Sets an identity column to continue after its largest value.
    virtual void continueIdentity(const TablePlan &table, const Column &column) = 0;
    // Reads a loaded table back, rows in the order they were appended.
    virtual std::unique_ptr<RowReader> readBack(const TablePlan &table) = 0;
    // False for a target that cannot read back what it wrote (a script, which is checked where
    // it is run): the export then says that its tables were not verified.
    virtual bool verifies() const { return true; }
    // The type a column is declared with, as zorvik_columns records it: PostgreSQL's name
    // (pgdialect.h) unless the target declares its own.
    virtual std::string typeName(const Column &column) const;

    // Makes everything visible at once: the SQLite file renamed over the old one, the
    // PostgreSQL transaction committed, the script closed and put in place.
    virtual void commit() = 0;
};

} // namespace dbexport
