#!/usr/bin/python3
"""zorvik --sql: the script loaded with psql into a PostgreSQL server of the test's own (initdb in
a temporary folder, no TCP port, its socket in that folder, run as the postgres user when we are
root; stopped at the end however the test ends), then what arrived compared with dbfread for the
dBASE tables and with zorvik_tables' counts for all; a second load without --replace stops and
changes nothing, with it the tables are made again.

    script_load.py ZORVIK FIXTURES
"""
import datetime
import decimal
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
from dbtest import PGBIN, Server, check, fail, failures  # noqa: E402

import dbfread

ZORVIK, FIXTURES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

COPIES = {
    "d/db3_plain.dbf": "dbase/db3_plain.dbf",
    "d/db3_memo.dbf": "dbase/db3_memo.dbf",
    "d/db3_memo.dbt": "dbase/db3_memo.dbt",
    "d/deleted.dbf": "dbase/deleted.dbf",
    "d/Клиенты.dbf": "dbase/cp866.dbf",
    "d/cp1251.dbf": "dbase/cp1251.dbf",
    "d/fox26_memo.dbf": "dbase/fox26_memo.dbf",
    "d/fox26_memo.fpt": "dbase/fox26_memo.fpt",
    "d/vfp_types.dbf": "dbase/vfp_types.dbf",
    "d/vfp_types.fpt": "dbase/vfp_types.fpt",
    "d/db7_types.dbf": "dbase/db7_types.dbf",
    "p/alltypes.db": "paradox/alltypes.db",
    "p/alltypes.mb": "paradox/alltypes.mb",
    "p/cyr1251.db": "paradox/cyr1251.db",
    "p/AREACODE.DB": "real/paradox/AREACODE.DB",
    "p/bcd.db": "real/paradox/bcd.db",
    "p/time.db": "real/paradox/time.db",
}
DBFREAD = [("d/db3_plain.dbf", "db3_plain"), ("d/db3_memo.dbf", "db3_memo"), ("d/deleted.dbf", "deleted"),
           ("d/Клиенты.dbf", "Клиенты"), ("d/cp1251.dbf", "cp1251"), ("d/fox26_memo.dbf", "fox26_memo"),
           ("d/vfp_types.dbf", "vfp_types")]



def unescape(field):
    if field == "\\N":
        return None
    out, i = [], 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            e = field[i + 1]
            out.append({"t": "\t", "n": "\n", "r": "\r", "b": "\b", "f": "\f", "v": "\v"}.get(e, e))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def same(expected, got):
    """dbfread's value against PostgreSQL's text of the cell."""
    if isinstance(expected, str):
        expected = expected.rstrip("\x00")
        if expected.strip(" ") == "":
            return got is None or got == expected
        return got == expected
    if expected is None:
        return got is None
    if isinstance(expected, bool):
        return got == ("t" if expected else "f")
    if isinstance(expected, (int, float, decimal.Decimal)):
        return got is not None and decimal.Decimal(got) == decimal.Decimal(str(expected))
    if isinstance(expected, datetime.datetime):
        expected = (expected + datetime.timedelta(microseconds=500000)).replace(microsecond=0)
        return got == expected.strftime("%Y-%m-%d %H:%M:%S")
    if isinstance(expected, datetime.date):
        return got == expected.isoformat()
    if isinstance(expected, bytes):
        return got == "\\x" + expected.hex() or (expected == b"" and got is None)
    return got == expected


def same_cell(kind, lite, pg):
    """A cell of the SQLite load (its declared type `kind`) against PostgreSQL's text of it."""
    if lite is None or pg is None:
        return lite is None and pg is None
    if isinstance(lite, bytes):
        return pg == "\\x" + lite.hex()
    if kind == "BOOLEAN":
        return pg == ("t" if lite else "f")
    if isinstance(lite, (int, float)) or kind.startswith(("NUMERIC", "DECIMAL_TEXT", "INTEGER", "BIGINT")):
        return decimal.Decimal(str(lite)) == decimal.Decimal(pg) or float(lite) == float(pg)
    if kind in ("TIME", "TIMESTAMP") and "." in pg:
        return lite == pg.ljust(len(lite), "0")
    return lite == pg


class PgServer(Server):
    def rows(self, table, schema="public"):
        r = self.psql("-c", f'COPY (SELECT * FROM "{schema}"."{table}") TO STDOUT')
        check(r.returncode == 0, f"reading {table}: {r.stderr}")
        return [[unescape(f) for f in line.split("\t")] for line in r.stdout.split("\n") if line]

    def columns(self, table):
        r = self.psql("-At", "-c", f"SELECT column_name FROM information_schema.columns WHERE table_name = '{table}' AND table_schema = 'public'"
                                   " ORDER BY ordinal_position")
        return r.stdout.split("\n")[:-1]


def main():
    if not os.path.exists(f"{PGBIN}/initdb"):
        print("PostgreSQL 15 is not installed: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="zorvik-sql-")
    os.chmod(work, 0o755)
    server = PgServer(os.path.join(work, "pg"))
    try:
        folder = os.path.join(work, "tables")
        for target, source in COPIES.items():
            os.makedirs(os.path.dirname(os.path.join(folder, target)), exist_ok=True)
            shutil.copyfile(os.path.join(FIXTURES, source), os.path.join(folder, target))
        script = os.path.join(work, "out.sql")
        r = subprocess.run([ZORVIK, "--sql", script, folder], capture_output=True, text=True)
        check(r.returncode in (0, 1), f"--sql: exit {r.returncode}; {r.stderr}")
        server.start()
        r = server.psql("-q", "-f", script)
        check(r.returncode == 0, f"the script did not load: {r.stderr}")

        for file, table in DBFREAD:
            names = server.columns(table)
            rows = server.rows(table)
            dbf = dbfread.DBF(os.path.join(folder, file), char_decode_errors="replace",
                              encoding="cp1251" if table == "cp1251" else None)
            expected = list(dbf)
            check(len(rows) == len(expected), f"{table}: {len(rows)} rows, dbfread reads {len(expected)}")
            for n, (want, got) in enumerate(zip(expected, rows), 1):
                for field, value in want.items():
                    if field.upper() == "_NULLFLAGS":
                        continue
                    if field not in names:
                        fail(f"{table}: no column {field}")
                        continue
                    if not same(value, got[names.index(field)]):
                        fail(f"{table} record {n} {field}: psql {got[names.index(field)]!r}, dbfread {value!r}")
        for table, loaded in [(row[0], row[10]) for row in server.rows("zorvik_tables")]:
            check(loaded is not None and len(server.rows(table)) == int(loaded), f"{table}: rows against {loaded}")
        # Every table, every kind (Paradox and dBASE 7 included): what PostgreSQL holds against what
        # the verified SQLite load of the same folder holds.
        lite = os.path.join(work, "same.sqlite")
        subprocess.run([ZORVIK, "--sqlite", lite, folder], capture_output=True, check=False)
        con = sqlite3.connect(lite)
        for (table,) in con.execute("SELECT table_name FROM zorvik_tables WHERE loaded_records IS NOT NULL"):
            types = [t for (t,) in con.execute("SELECT sql_type FROM zorvik_columns WHERE table_name = ? "
                                               "ORDER BY position", (table,))]
            want = con.execute(f'SELECT * FROM "{table}" ORDER BY rowid').fetchall()
            got = server.rows(table)
            check(len(want) == len(got), f"{table}: {len(got)} rows in PostgreSQL, {len(want)} in SQLite")
            for n, (w_row, g_row) in enumerate(zip(want, got), 1):
                for kind, w, g in zip(types, w_row, g_row):
                    if not same_cell(kind, w, g):
                        fail(f"{table} row {n} ({kind}): PostgreSQL {g!r}, SQLite {w!r}")
        con.close()

        # Every fixture family at once (dBASE III/IV/7, FoxPro, Visual FoxPro, Clipper, Paradox 3.5
        # to 7 with blobs, encrypted, damaged, with .VAL files and index files) straight into
        # PostgreSQL: zorvik reads each table back and compares it on the way; nothing it loaded
        # may differ, and every cell must equal the verified SQLite load of the same tree.
        check(server.psql("-c", "CREATE SCHEMA every").returncode == 0, "schema for the whole tree")
        r = subprocess.run([ZORVIK, "--postgres", f"host={server.folder} user=postgres dbname=postgres",
                            "--schema", "every", FIXTURES], capture_output=True, text=True)
        check(r.returncode == 1, f"--postgres of the fixture tree: exit {r.returncode} (findings expected); {r.stderr[-2000:]}")
        check("»: в базе " not in r.stderr and "строк, а в таблице" not in r.stderr,
              f"a value came back changed: {[l for l in r.stderr.splitlines() if '»: в базе ' in l][:5]}")
        every = os.path.join(work, "every.sqlite")
        subprocess.run([ZORVIK, "--sqlite", every, FIXTURES], capture_output=True, check=False)
        con = sqlite3.connect(every)
        loaded = con.execute("SELECT table_name FROM zorvik_tables WHERE loaded_records IS NOT NULL").fetchall()
        check(len(loaded) > 60, f"the fixture tree loaded only {len(loaded)} tables into SQLite")
        pg_loaded = {row[0]: row[10] for row in server.rows("zorvik_tables", "every")}
        for (table,) in loaded:
            check(pg_loaded.get(table) is not None, f"{table}: loaded into SQLite, not into PostgreSQL")
            types = [t for (t,) in con.execute("SELECT sql_type FROM zorvik_columns WHERE table_name = ? "
                                               "ORDER BY position", (table,))]
            want = con.execute(f'SELECT * FROM "{table}" ORDER BY rowid').fetchall()
            got = server.rows(table, "every")
            check(len(want) == len(got), f"every/{table}: {len(got)} rows in PostgreSQL, {len(want)} in SQLite")
            for n, (w_row, g_row) in enumerate(zip(want, got), 1):
                for kind, w, g in zip(types, w_row, g_row):
                    if not same_cell(kind, w, g):
                        fail(f"every/{table} row {n} ({kind}): PostgreSQL {g!r}, SQLite {w!r}")
        con.close()

        alltypes = server.rows("alltypes")
        check(alltypes[0][8] == "\\x000102feff7f", f"Paradox blob: {alltypes[0][8]!r}")
        check(alltypes[0][15] == "12345.67", f"BCD: {alltypes[0][15]!r}")
        check(alltypes[0][4] == "1234.56", f"Paradox money: {alltypes[0][4]!r}")
        r = server.psql("-At", "-c", "SELECT data_type FROM information_schema.columns WHERE table_name = 'alltypes'"
                                     " AND column_name = 'MONEY' AND table_schema = 'public'")
        check(r.stdout.strip() == "numeric", f"Paradox money's type: {r.stdout!r}")
        # The identity continues after the largest value.
        r = server.psql("-At", "-c", 'INSERT INTO alltypes ("ALPHA") VALUES (\'new\') RETURNING "AUTOINC"')
        check(r.stdout.split("\n")[0] == "4", f"identity after 1, 2, 3 gave {r.stdout!r} {r.stderr}")
        r = server.psql("-At", "-c", "SELECT count(*) FROM pg_indexes WHERE tablename = 'AREACODE' AND schemaname = 'public'")
        check(r.stdout.strip() != "0", "keyed Paradox table without its key")

        # Loaded again: without --replace the script stops and changes nothing.
        before = server.psql("-At", "-c", "SELECT count(*) FROM zorvik_tables").stdout
        subprocess.run([ZORVIK, "--sql", script, os.path.join(folder, "d")], capture_output=True, check=False)
        r = server.psql("-q", "-f", script)
        check(r.returncode != 0 and "already exists" in r.stderr, f"a clash went through: {r.stderr}")
        check(server.psql("-At", "-c", "SELECT count(*) FROM zorvik_tables").stdout == before,
              "a stopped script changed zorvik_tables")
        subprocess.run([ZORVIK, "--sql", script, "--replace", os.path.join(folder, "d")], capture_output=True,
                       check=False)
        r = server.psql("-q", "-f", script)
        check(r.returncode == 0, f"--replace script: {r.stderr}")
        r = server.psql("-At", "-c", "SELECT count(*) FROM zorvik_tables WHERE table_name = 'db3_plain'")
        check(r.stdout.strip() == "1", f"zorvik_tables after --replace: {r.stdout!r}")
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("all checks passed")
    return 0


sys.exit(main())
