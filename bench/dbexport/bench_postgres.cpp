// Into PostgreSQL: a generated 1,000,000-record dBASE table (character, numeric with decimals,
// integer, date, logical; Cyrillic in code page 866) loaded through the PostgreSQL target
// (COPY in one transaction, committed), then read back and compared cell by cell, against
// `pgdbf -s cp866 TABLE | psql` into the same server. Limits: the load no slower than pgdbf
// with psql; this process's peak memory under 100 MiB (rows stream both ways).
//
// The rows come from the table engine's RecordSource, turned into the target's canonical text
// here, as the export will do it.
//
// With no CONNINFO a server of its own is started in a temporary folder (tests/tools/pg-server.sh,
// Debian's postgresql-15; socket only) and stopped at the end. Given one, the tables go into its
// public schema: "big" (pgdbf's) and "big_zorvik" (ours), replaced when there.
//   bench_postgres [RECORDS] [CONNINFO]
#include "../viewer/bigtable.h"
#include "dbexport/pgdialect.h"
#include "dbexport/postgres.h"
#include "tables/error.h"
#include "tables/formatting.h"
#include "tables/recordsource.h"
#include "tables/table.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace dbexport;

namespace {

// Wall-clock seconds from t until now, on the steady clock.
double seconds(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Cyrillic in code page 866: А..п 0x80..0xAF, р..я 0xE0..0xEF, Ё 0xF0, ё 0xF1.
std::string cp866(const char16_t *s)
{
    // Maps each UTF-16 unit to one byte: Б (А+1) gives 0x81 and р gives 0xE0; any other unit is
    // cast to char, which keeps only its low byte, so only ASCII passes through unchanged.
    std::string out;
    for (; *s; ++s) {
        char16_t c = *s;
        out += c == u'Ё'                  ? '\xF0'
               : c == u'ё'                ? '\xF1'
               : c >= u'А' && c <= u'п'   ? char(0x80 + (c - u'А'))
               : c >= u'р' && c <= u'я'   ? char(0xE0 + (c - u'р'))
                                          : char(c);
    }
    return out;
}

using bigtable::put;

// Builds one field descriptor for createDbaseTable from its name, dBASE type letter, width and
// decimals.
tables::FieldDef field(const char *name, char type, int width, int decimals)
{
    tables::FieldDef f;
    f.name = name;
    f.nativeType = type;
    f.width = width;
    f.decimals = decimals;
    return f;
}

// The table: no deleted records, so that both loads carry every record.
void generate(const fs::path &folder, const std::string &name, int64_t records)
{
    // The widths total 99 bytes; with the deletion flag byte a record is 100 bytes, and the header
    // is 32 + 7 × 32 + 1 = 257 bytes.
    const tables::FieldDefs fields{field("ID", 'N', 9, 0),     field("NAME", 'C', 24, 0), field("AMOUNT", 'N', 12, 2),
                                   field("QTY", 'N', 5, 0),    field("BORN", 'D', 8, 0),  field("ACTIVE", 'L', 1, 0),
                                   field("NOTE", 'C', 40, 0)};
    tables::createDbaseTable(folder.string() + "/", name, fields, {}, 0x26);
    // Includes Cyrillic, Latin and empty values, so both loads have to convert code page 866 and
    // handle blank fields.
    const std::vector<std::string> names{cp866(u"Иванов Иван"), cp866(u"Пётр Щукин"), "Smith John",
                                         cp866(u"Ёжиков Ъ"), cp866(u"Сидорова Анна")};
    const std::vector<std::string> notes{cp866(u"поставка в срок"), cp866(u"ждёт оплаты"), "", "",
                                         cp866(u"Ярославль, склад №2")};
    // Starts at 1 for the deletion flag byte that leads each record; rec is filled with spaces and
    // the puts begin at offset 1, so that byte stays a space and no record is deleted.
    int recordLength = 1;
    for (const auto &f : fields)
        recordLength += f.width;
    // Must equal the header createDbaseTable wrote, since the records are written starting at this
    // offset.
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    // A fixed seed makes every run generate the same table.
    std::mt19937 rng(20261213u);
    // Opening for both input and output keeps the existing header instead of truncating the file.
    std::fstream out(folder / name, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(headerLength);
    std::vector<char> buffer, rec(size_t(recordLength), ' ');
    char num[64];
    for (int64_t r = 0; r < records; ++r) {
        int at = 1;
        put(rec, at, std::to_string(r + 1), 9, true);
        put(rec, at, names[rng() % names.size()], 24);
        // rng() % 20000000 - 10000000 lies in -10000000..9999999, so after dividing by 100 the
        // text runs from "-100000.00" (10 characters) to "99999.99", and it fits the width of 12.
        std::snprintf(num, sizeof num, "%.2f", double(int64_t(rng() % 20000000) - 10000000) / 100.0);
        put(rec, at, num, 12, true);
        put(rec, at, std::to_string(rng() % 1000), 5, true);
        // Years 1940 to 2009 and days 1 to 28 make every generated date valid in any month.
        std::snprintf(num, sizeof num, "%04u%02u%02u", unsigned(1940 + rng() % 70), unsigned(1 + rng() % 12),
                      unsigned(1 + rng() % 28));
        // About one record in ten, when rng() % 10 is 0, gets a blank date.
        put(rec, at, rng() % 10 ? num : "", 8);
        put(rec, at, rng() % 2 ? "T" : "F", 1);
        put(rec, at, notes[rng() % notes.size()], 40);
        buffer.insert(buffer.end(), rec.begin(), rec.end());
        // Writes in batches of about 1 MiB, so the generator's memory stays small whatever the
        // record count.
        if (buffer.size() >= (1 << 20)) {
            out.write(buffer.data(), std::streamsize(buffer.size()));
            buffer.clear();
        }
    }
    // A 0x1A byte follows the last record, written with the final partial batch.
    buffer.push_back(0x1A);
    out.write(buffer.data(), std::streamsize(buffer.size()));
    // The record count goes into the header little-endian at offset 4, truncated to 32 bits.
    const uint32_t n = uint32_t(records);
    const char count[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    out.seekp(4);
    out.write(count, 4);
}

// Maps each dBASE field to a column. N with decimals becomes Numeric; without decimals, a width
// under 10 becomes Integer and any wider one Bigint, so ID N9 and QTY N5 become Integer and AMOUNT
// N12,2 Numeric. Types other than C, N, D and L stay Text.
TablePlan planOf(const tables::RecordSource &source, const std::string &name)
{
    TablePlan plan{name, {}};
    for (const auto &f : source.fields()) {
        Column c{f.name, SqlType::Text, f.width, f.decimals, false};
        switch (f.nativeType) {
        case 'C': c.type = SqlType::Varchar; break;
        case 'N': c.type = f.decimals ? SqlType::Numeric : f.width < 10 ? SqlType::Integer : SqlType::Bigint; break;
        case 'D': c.type = SqlType::Date; break;
        case 'L': c.type = SqlType::Boolean; break;
        default: break;
        }
        plan.columns.push_back(c);
    }
    return plan;
}

// Fills row in place, clearing and reusing each cell's string across records; a Null value leaves
// the cell empty and marked null, logicals become "t" or "f", and numbers are written with their
// column's decimals.
void rowOf(const tables::RecordSource &source, const TablePlan &plan, int64_t record, Row &row)
{
    row.resize(plan.columns.size());
    for (size_t i = 0; i < plan.columns.size(); ++i) {
        tables::Value v = source.wholeValue(record, int(i));
        Cell &cell = row[i];
        cell.text.clear();
        cell.null = v.kind == tables::Value::Kind::Null;
        if (cell.null)
            continue;
        switch (v.kind) {
        case tables::Value::Kind::Boolean: cell.text = v.integer ? "t" : "f"; break;
        case tables::Value::Kind::Number: tables::appendNumber(cell.text, v.number, plan.columns[i].decimals); break;
        default: tables::appendNeutral(cell.text, v); break;
        }
    }
}

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
long peakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Stops the server in its destructor only when dir was set, that is, only when this program
// started the server; as a local in main it also runs on the early error returns.
struct Server {
    fs::path dir;
    ~Server()
    {
        if (!dir.empty())
            std::system(("bash '" ZORVIK_PG_SERVER "' stop '" + dir.string() + "' >/dev/null").c_str());
    }
};

} // namespace

int main(int argc, char **argv)
{
    const int64_t records = argc > 1 ? std::atoll(argv[1]) : 1000000;
    std::string conninfo = argc > 2 ? argv[2] : "";
    const fs::path scratch = fs::temp_directory_path() / ("zorvik-bench-pg-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    Server server;
    // With no CONNINFO a private server is started, and libpq takes a host that is a directory
    // path as the folder of its Unix socket.
    if (conninfo.empty()) {
        server.dir = fs::temp_directory_path() / ("zorvik-bench-pgserver-" + std::to_string(::getpid()));
        if (std::system(("PG_BIN='" ZORVIK_PG_BIN "' bash '" ZORVIK_PG_SERVER "' start '" + server.dir.string() +
                         "' >/dev/null")
                            .c_str()) != 0) {
            std::fprintf(stderr, "the PostgreSQL server did not start\n");
            return 2;
        }
        conninfo = "host=" + server.dir.string() + " dbname=postgres user=postgres";
    }
    const fs::path table = scratch / "BIG.DBF";
    generate(scratch, "BIG.DBF", records);
    std::printf("table: %lld records, %.1f MiB, code page 866\n", (long long)records,
                double(fs::file_size(table)) / 1048576.0);

    // -X skips psqlrc, -q and client_min_messages=warning keep output down, and ON_ERROR_STOP
    // makes psql exit nonzero on the first failed statement.
    const std::string psql = "PGOPTIONS='-c client_min_messages=warning' psql -X -q -v ON_ERROR_STOP=1 '" + conninfo + "' >/dev/null";
    const bool havePgdbf = std::system("command -v pgdbf >/dev/null && command -v psql >/dev/null") == 0;
    // Every timing starts huge, so the first round always sets it; each later round can only lower
    // it.
    double ours = 1e300, verified = 1e300, theirs = 1e300, rowsAlone = 1e300, copyText = 1e300;
    int64_t loaded = 0, differing = 0;
    try {
        // Each three times, the best counts.
        for (int round = 0; round < 3; ++round) {
            // What any export spends before a byte goes to the server: the records read and
            // made canonical text, and that text escaped for COPY.
            auto t = Clock::now();
            {
                // This block touches no server: it measures reading and converting records, then
                // the same work with COPY escaping added.
                auto source = tables::openRecordSource(table.string(), tables::ttDefault);
                TablePlan plan = planOf(*source, "big_zorvik");
                Row row;
                size_t bytes = 0;
                for (int64_t r = 0; r < source->recordCount(); ++r) {
                    if (source->isDeleted(r))
                        continue;
                    rowOf(*source, plan, r, row);
                    // Summing the first cell's length gives the loop a result that is used, in the
                    // message below.
                    bytes += row[0].text.size();
                }
                rowsAlone = std::min(rowsAlone, seconds(t));
                t = Clock::now();
                std::string copy;
                for (int64_t r = 0; r < source->recordCount(); ++r) {
                    if (source->isDeleted(r))
                        continue;
                    rowOf(*source, plan, r, row);
                    pg::appendCopyRow(copy, row, plan.columns);
                    // Clearing the buffer after each MiB keeps memory bounded while the escaping
                    // cost is still measured.
                    if (copy.size() > (1 << 20))
                        copy.clear();
                }
                copyText = std::min(copyText, seconds(t)) ;
                if (bytes == 0)
                    std::printf("nothing read\n");
            }
            // The load time includes opening the source, connecting, dropping any old table and
            // creating the new one.
            t = Clock::now();
            {
                auto source = tables::openRecordSource(table.string(), tables::ttDefault);
                TablePlan plan = planOf(*source, "big_zorvik");
                auto target = openPostgres(conninfo, "public");
                // Drops a big_zorvik table left by an earlier round or run, so each round loads
                // into a fresh table.
                for (const auto &name : target->existing({plan.name}))
                    target->drop(name);
                target->createTable(plan);
                Row row;
                loaded = 0;
                for (int64_t r = 0; r < source->recordCount(); ++r) {
                    if (source->isDeleted(r))
                        continue;
                    rowOf(*source, plan, r, row);
                    target->append(row);
                    ++loaded;
                }
                // Ends the row stream before reading back; commit comes only after the comparison.
                target->endRows();
                const double load = seconds(t);
                // Read back in load order and compared with the source, as the export verifies.
                auto reader = target->readBack(plan);
                // back holds each row read from the server for comparison with the source row
                // rebuilt by rowOf.
                Row back;
                differing = 0;
                for (int64_t r = 0; r < source->recordCount(); ++r) {
                    if (source->isDeleted(r))
                        continue;
                    rowOf(*source, plan, r, row);
                    // A row the server did not return or that differs counts once per source
                    // record.
                    if (!reader->next(back) || back != row)
                        ++differing;
                }
                // A row left over after the last source record counts as one more difference.
                if (reader->next(back))
                    ++differing;
                // Releases the reader before committing.
                reader.reset();
                const auto c = Clock::now();
                target->commit();
                // The load time adds only the commit to the time before reading back, while
                // verified also includes the read-back and comparison.
                ours = std::min(ours, load + seconds(c));
                verified = std::min(verified, seconds(t));
            }
            if (havePgdbf) {
                t = Clock::now();
                // pgdbf's error output is discarded; a failed pipeline is reported, but its time
                // still counts toward the best.
                if (std::system(("pgdbf -s cp866 '" + table.string() + "' 2>/dev/null | " + psql).c_str()) != 0)
                    std::printf("pgdbf | psql failed\n");
                theirs = std::min(theirs, seconds(t));
            }
        }
    } catch (const tables::Error &e) {
        // A table engine error ends the run with status 2 after removing the scratch folder; the
        // Server destructor then stops any private server.
        std::fprintf(stderr, "%s\n", e.what());
        fs::remove_all(scratch);
        return 2;
    }

    std::printf("rows loaded: %lld, differing on reading back: %lld\n", (long long)loaded, (long long)differing);
    if (havePgdbf) {
        std::printf("pgdbf -s cp866 | psql:              %7.2f s\n", theirs);
        std::printf("zorvik load (COPY, committed):      %7.2f s   limit %.2f s (pgdbf | psql): %s\n", ours, theirs,
                    ours <= theirs ? "within" : "OVER");
        std::printf("zorvik load + read back + compare:  %7.2f s   (%.2f x pgdbf | psql, which checks nothing)\n", verified,
                    verified / theirs);
    } else {
        std::printf("zorvik load (COPY, committed):      %7.2f s   (pgdbf or psql not installed: no limit to compare)\n", ours);
        std::printf("zorvik load + read back + compare:  %7.2f s\n", verified);
    }
    std::printf("the records as canonical cells alone: %7.2f s\n", rowsAlone);
    std::printf("the same and their COPY text:       %7.2f s\n", copyText);
    const long peak = peakMiB();
    // This peak covers the whole run, including generating the table, and is checked against the
    // 100 MiB limit.
    std::printf("peak memory of this process:        %7ld MiB limit 100 MiB: %s\n", peak, peak < 100 ? "within" : "OVER");
    fs::remove_all(scratch);
    // Succeeds only when the last round loaded every generated record and none differed on reading
    // back.
    return differing == 0 && loaded == records ? 0 : 1;
}
