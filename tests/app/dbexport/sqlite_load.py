#!/usr/bin/python3
"""zorvik --sqlite over a folder of every fixture family, checked with independent readers:
Python's sqlite3 module for what arrived, dbfread for the dBASE tables' values. Then the exit
statuses, a clash without --replace, a target that cannot be written, and a kill during a load
(the older database stays as it was; the killed run's new file is named after it and the next
run removes it).

    sqlite_load.py ZORVIK FIXTURES
"""
import datetime
import decimal
import hashlib
import os
import pty
import resource
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
from dbtest import check, fail, failures  # noqa: E402

import dbfread

ZORVIK, FIXTURES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

# Copied into the folder (as named there): every family, Cyrillic in 866 and 1251, memos and
# blobs, an encrypted Paradox table, a keyed one, and tables with damage.
COPIES = {
    "dbase3/db3_plain.dbf": "dbase/db3_plain.dbf",
    "dbase3/db3_memo.dbf": "dbase/db3_memo.dbf",
    "dbase3/db3_memo.dbt": "dbase/db3_memo.dbt",
    "dbase3/deleted.dbf": "dbase/deleted.dbf",
    "dbase4/Клиенты.dbf": "dbase/cp866.dbf",
    "dbase4/cp1251.dbf": "dbase/cp1251.dbf",
    "dbase4/db4_memo.dbf": "dbase/db4_memo.dbf",
    "dbase4/db4_memo.dbt": "dbase/db4_memo.dbt",
    "dbase7/db7_types.dbf": "dbase/db7_types.dbf",
    "fox/fox26_memo.dbf": "dbase/fox26_memo.dbf",
    "fox/fox26_memo.fpt": "dbase/fox26_memo.fpt",
    "vfp/vfp_types.dbf": "dbase/vfp_types.dbf",
    "vfp/vfp_types.fpt": "dbase/vfp_types.fpt",
    "vfp/dbase_30.dbf": "real/dbase/dbase_30.dbf",
    "vfp/dbase_30.fpt": "real/dbase/dbase_30.fpt",
    "clipper/clipper_wide.dbf": "dbase/clipper_wide.dbf",
    "vfp/vfp_varlen.dbf": "dbase/vfp_varlen.dbf",
    "vfp/vfp_varlen.fpt": "dbase/vfp_varlen.fpt",
    "damaged/dbase_83_missing_memo.dbf": "real/dbase/dbase_83_missing_memo.dbf",
    "paradox/alltypes.db": "paradox/alltypes.db",
    "paradox/alltypes.mb": "paradox/alltypes.mb",
    "paradox/cyr866.db": "paradox/cyr866.db",
    "paradox/cyr1251.db": "paradox/cyr1251.db",
    "paradox/encrypted7.db": "paradox/encrypted7.db",
    "paradox/date35.db": "real/paradox/date35.db",
    "paradox/AREACODE.DB": "real/paradox/AREACODE.DB",
    "paradox/bcd.db": "real/paradox/bcd.db",
    "paradox/time.db": "real/paradox/time.db",
    "paradox/graphic240.db": "real/paradox/graphic240.db",
    "paradox/graphic240.mb": "real/paradox/graphic240.mb",
}
# dBASE tables compared with dbfread: (file in the folder, SQL table). dBASE 7 and Visual FoxPro's
# varchar/varbinary tables dbfread cannot read: they are checked by the export's own read-back.
DBFREAD = [
    ("dbase3/db3_plain.dbf", "db3_plain"),
    ("dbase3/db3_memo.dbf", "db3_memo"),
    ("dbase3/deleted.dbf", "deleted"),
    ("dbase4/Клиенты.dbf", "Клиенты"),
    ("dbase4/cp1251.dbf", "cp1251"),
    ("dbase4/db4_memo.dbf", "db4_memo"),
    ("fox/fox26_memo.dbf", "fox26_memo"),
    ("vfp/vfp_types.dbf", "vfp_types"),
    ("vfp/dbase_30.dbf", "dbase_30"),
    ("clipper/clipper_wide.dbf", "clipper_wide"),
]



def run(*args, **kwargs):
    return subprocess.run([ZORVIK, *args], capture_output=True, text=True, **kwargs)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def same(expected, got):
    """dbfread's value against what sqlite3 reads: numbers as numbers, the rest as the export
    writes it (blank text and empty memos are NULL, dates ISO text, logicals 0/1)."""
    if isinstance(expected, str):
        expected = expected.rstrip("\x00")  # dbfread reads dBASE IV memo blocks past their length
        if expected.strip(" ") == "":
            return got is None or got == expected
        return got == expected
    if expected is None:
        return got is None
    if isinstance(expected, bool):
        return got == (1 if expected else 0)
    if isinstance(expected, (int, float, decimal.Decimal)):
        if got is None:
            return False
        return abs(decimal.Decimal(str(got)) - decimal.Decimal(str(expected))) <= decimal.Decimal("1e-9") * max(
            1, abs(decimal.Decimal(str(expected))))
    if isinstance(expected, datetime.datetime):
        # Visual FoxPro keeps whole seconds; its milliseconds are rounding noise (17:13:04.999).
        expected = (expected + datetime.timedelta(microseconds=500000)).replace(microsecond=0)
        return got == expected.strftime("%Y-%m-%d %H:%M:%S")
    if isinstance(expected, datetime.date):
        return got == expected.isoformat()
    if isinstance(expected, bytes):
        return got == expected or (expected == b"" and got is None)
    return got == expected


def write_big_dbf(path, records):
    """A dBASE III table of `records` records: C(30) in cp866, N(12,2), N(9,0), D, L."""
    fields = [(b"NAME", b"C", 30, 0), (b"AMOUNT", b"N", 12, 2), (b"QTY", b"N", 9, 0), (b"WHEN", b"D", 8, 0),
              (b"OK", b"L", 1, 0)]
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    with open(path, "wb") as f:
        f.write(struct.pack("<BBBBIHH20x", 0x03, 124, 1, 1, records, header_length, record_length))
        f.seek(29)
        f.write(b"\x65")  # cp866
        f.seek(32)
        for name, kind, width, decimals in fields:
            f.write(struct.pack("<11sc4xBB14x", name, kind, width, decimals))
        f.write(b"\x0d")
        name = "Запись".encode("cp866")
        chunk = []
        for i in range(records):
            chunk.append(b" " + (name + b" %d" % i).ljust(30) + (b"%12.2f" % (i / 100)) + (b"%9d" % (i % 1000)) +
                         b"20240315" + (b"T" if i % 2 else b"F"))
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
        f.write(b"\x1a")


def main():
    work = tempfile.mkdtemp(prefix="zorvik-dbexport-")
    try:
        folder = os.path.join(work, "tables")
        for target, source in COPIES.items():
            os.makedirs(os.path.dirname(os.path.join(folder, target)), exist_ok=True)
            shutil.copyfile(os.path.join(FIXTURES, source), os.path.join(folder, target))
        with open(os.path.join(FIXTURES, "paradox", "cyr866.db"), "rb") as f:
            header = f.read(300)
        with open(os.path.join(folder, "damaged", "broken.db"), "wb") as f:
            f.write(header)  # a Paradox header cut short: the table cannot be read
        # The folder search passes over a file whose header the reader refuses; named on the
        # command line, it is taken and fails when read.
        broken = os.path.join(folder, "damaged", "broken.db")

        db = os.path.join(work, "out.sqlite")
        r = run("--sqlite", db, folder, broken)
        check(r.returncode == 1, f"a folder with damaged tables: exit {r.returncode}, want 1; {r.stderr}")
        check("broken.db" in r.stderr, f"the unreadable table is not named: {r.stderr}")
        check("dbase_83_missing_memo.dbf" in r.stderr and "«DESC»" in r.stderr,
              f"the undecodable memos are not named with their field: {r.stderr}")
        check("[1/" not in r.stderr, "a progress line although standard error is no terminal")
        con = sqlite3.connect(db)

        for file, table in DBFREAD:
            rows = con.execute(f'SELECT * FROM "{table}" ORDER BY rowid').fetchall()
            names = [d[0] for d in con.execute(f'SELECT * FROM "{table}" LIMIT 0').description]
            dbf = dbfread.DBF(os.path.join(folder, file), char_decode_errors="replace",
                              encoding="cp1251" if table == "cp1251" else None)
            expected = list(dbf)
            check(len(rows) == len(expected), f"{table}: {len(rows)} rows, dbfread reads {len(expected)}")
            check("_NullFlags" not in names and "_NULLFLAGS" not in names, f"{table}: _NullFlags became a column")
            for n, (want, got) in enumerate(zip(expected, rows), 1):
                for field, value in want.items():
                    if field.upper() == "_NULLFLAGS":
                        continue
                    if field not in names:
                        fail(f"{table}: no column {field}")
                        continue
                    cell = got[names.index(field)]
                    if not same(value, cell):
                        fail(f"{table} record {n} {field}: sqlite {cell!r}, dbfread {value!r}")

        # Cyrillic names and values, 866 and 1251, and NULLs of blank values.
        check(con.execute('SELECT "CITY" FROM "Клиенты" WHERE "N" = 2').fetchone() == ("Санкт-Петербург",),
              "cp866 value")
        for table in ("cyr866", "cyr1251"):  # Paradox in 866 and 1251: a Cyrillic field name and values
            got = con.execute(f'SELECT "NAME", "ГОРОД" FROM "{table}" WHERE "ID" = 2').fetchone()
            check(got == ("Пётр Щукин", "Санкт-Петербург"), f"{table}: {got}")
        check(con.execute('SELECT "BORN", "OK" FROM db3_plain WHERE "NAME" = ?', ("Gamma",)).fetchone() == (None, None),
              "blank date and logical are not NULL")
        alltypes = con.execute('SELECT * FROM alltypes ORDER BY rowid').fetchall()
        check(alltypes[0][8] == b"\x00\x01\x02\xfe\xff\x7f", f"Paradox blob: {alltypes[0][8]!r}")
        check(alltypes[0][15] == "12345.67", f"BCD: {alltypes[0][15]!r}")
        check(all(v is None for i, v in enumerate(alltypes[2]) if i != 14), f"blank Paradox record: {alltypes[2]}")
        check(con.execute("SELECT count(*) FROM encrypted7").fetchone()[0] == 5, "encrypted Paradox table")
        check(con.execute("SELECT count(*) FROM graphic240").fetchone()[0] == 1, "graphic blob table")
        # Our own tables.
        t = dict((row[0], row) for row in con.execute(
            "SELECT table_name, source_path, deleted_records, loaded_records, error, findings FROM zorvik_tables"))
        check(t["deleted"][2:4] == (2, 3), f"deleted records: {t['deleted']}")
        check(t["broken"][3] is None and t["broken"][4], f"the unreadable table's row: {t['broken']}")
        check(t["dbase_83_missing_memo"][5] and "DESC" in t["dbase_83_missing_memo"][5], "findings not recorded")
        cols = con.execute("SELECT field_name, column_name, sql_type FROM zorvik_columns WHERE table_name = 'db3_plain'"
                           " ORDER BY position").fetchall()
        check(cols[2] == ("PRICE", "PRICE", "NUMERIC(9,2)"), f"zorvik_columns: {cols}")
        check(con.execute("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'AREACODE'")
              .fetchone()[0] >= 1, "keyed Paradox table without its key")
        con.close()

        # A clash without --replace: nothing written, the tables named.
        before = digest(db)
        r = run("--sqlite", db, os.path.join(folder, "dbase3"))
        check(r.returncode == 2, f"clash: exit {r.returncode}, want 2")
        check("«db3_plain»" in r.stderr and "--replace" in r.stderr, f"clash not named: {r.stderr}")
        check(digest(db) == before, "a clash changed the database")
        # With it: made again.
        r = run("--sqlite", db, "--replace", os.path.join(folder, "dbase3"))
        check(r.returncode == 0, f"--replace: exit {r.returncode}; {r.stderr}")
        check(r.stderr == "", f"a clean load says something: {r.stderr}")
        con = sqlite3.connect(db)
        check(con.execute("SELECT count(*) FROM zorvik_tables WHERE table_name = 'db3_plain'").fetchone()[0] == 1,
              "zorvik_tables keeps the replaced table's old row")
        con.close()

        # --codepage applies: the 866 table read as 1251 on request, and recorded so.
        other = os.path.join(work, "codepage.sqlite")
        r = run("--sqlite", other, "--codepage", "1251", os.path.join(folder, "dbase4", "Клиенты.dbf"))
        con = sqlite3.connect(other)
        city = con.execute('SELECT "CITY" FROM "Клиенты" WHERE "N" = 2').fetchone()[0]
        check(city != "Санкт-Петербург", f"--codepage 1251 read the 866 table as 866: {city}")
        check(con.execute("SELECT code_page, code_page_source FROM zorvik_tables").fetchone() == (1251, "user"),
              "the chosen code page is not recorded")
        con.close()

        # A progress line per table when standard error is a terminal.
        master, slave = pty.openpty()
        p = subprocess.Popen([ZORVIK, "--sqlite", os.path.join(work, "tty.sqlite"), os.path.join(folder, "dbase3")],
                             stderr=slave, stdout=subprocess.DEVNULL)
        os.close(slave)
        said = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            said += chunk
        p.wait()
        os.close(master)
        check(said.count(b"[") >= 3 and b"[3/3]" in said, f"no progress lines on a terminal: {said!r}")

        # Nothing loaded: exit 2 with one message.
        r = run("--sqlite", os.path.join(work, "no", "such", "folder", "x.sqlite"), os.path.join(folder, "dbase3"))
        check(r.returncode == 2 and r.stderr.count("\n") == 1 and "x.sqlite" in r.stderr,
              f"unwritable target: exit {r.returncode}; {r.stderr}")
        r = run("--sqlite", os.path.join(work, "x.sqlite"), os.path.join(folder, "damaged", "broken.db"))
        check(r.returncode == 2, f"only an unreadable table: exit {r.returncode}")
        check(not os.path.exists(os.path.join(work, "x.sqlite")), "nothing loaded, but a database was written")
        r = run("--sqlite", os.path.join(work, "x.sqlite"))
        check(r.returncode == 2, f"no tables: exit {r.returncode}")

        # A kill during a load: the older database stays, the killed run's file is named after it
        # and the next run removes it.
        big = os.path.join(work, "big")
        os.makedirs(big)
        write_big_dbf(os.path.join(big, "big.dbf"), 1_000_000)
        before = digest(db)
        p = subprocess.Popen([ZORVIK, "--sqlite", db, "--replace", big], stderr=subprocess.DEVNULL)
        part = f"{db}.zorvik-{p.pid}.part"
        deadline = time.time() + 60
        while time.time() < deadline and p.poll() is None and (
                not os.path.exists(part) or os.path.getsize(part) < 4 << 20):
            time.sleep(0.01)
        killed = p.poll() is None
        if killed:
            p.send_signal(signal.SIGKILL)
        p.wait()
        check(killed, "the load ended before it could be killed")
        check(digest(db) == before, "a killed load changed the database")
        check(os.path.exists(part), "the killed run's file is not where it is said to be")
        r = run("--sqlite", db, "--replace", os.path.join(folder, "dbase3", "db3_plain.dbf"))
        check(r.returncode == 0, f"the run after the kill: exit {r.returncode}; {r.stderr}")
        check(not os.path.exists(part), "the killed run's file was not removed by the next run")

        # A full disk (here: a file size limit) while loading: one message, exit 2, the database as
        # it was and no new file left.
        before = digest(db)

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (os.path.getsize(db) + (2 << 20),) * 2)

        r = subprocess.run([ZORVIK, "--sqlite", db, "--replace", big], capture_output=True, text=True,
                           preexec_fn=small_files)
        check(r.returncode == 2, f"a full disk: exit {r.returncode}; {r.stderr}")
        check(r.stderr.count("\n") == 1 and "out.sqlite" in r.stderr and "не удаётся записать" in r.stderr and
              "слишком велик" in r.stderr, f"a full disk's message: {r.stderr}")
        check(digest(db) == before, "a failed load changed the database")
        check(not [f for f in os.listdir(work) if f.endswith(".part")], "a failed load left its new file")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("all checks passed")
    return 0


sys.exit(main())
