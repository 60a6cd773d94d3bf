#!/usr/bin/python3
"""The checks and links of Paradox tables' .VAL files as database constraints: the folder
tests/fixtures/paradox-val into SQLite (zorvik --sqlite, read with Python's sqlite3), into
PostgreSQL (zorvik --postgres) and through the psql script (zorvik --sql) into a server the test
starts and stops itself. Every expectation comes from the .VAL bytes as docs/paradox-val.md and
the reader's tests read them, not from our own output. A copy of C.DB whose records break its
required field and its links (one to a master whose key has duplicates), and one whose C.VAL is
given a range its records break, load all the same, with findings. Also: the single-key index
files of tests/fixtures/index, and constraint names cut to PostgreSQL's 63 bytes.

    constraints_load.py ZORVIK FIXTURES
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
from dbtest import PGBIN, Server, check, failures  # noqa: E402

ZORVIK, FIXTURES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

# table -> the fields its .VAL says are required (check byte 02 = 1).
REQUIRED = {"paradox-ascii": {"A"}, "C": {"C", "A"}, "logical": {"BOOL"}, "multiple": {"FK"}}
# The referential-integrity rules (rule 000 name, 0D4 master, 19A update rule, 1A0/1C0 fields):
# (table, fields, master, master fields, on update). Paradox keeps no delete rule but never deletes
# a master record that has dependents: every rule is ON DELETE RESTRICT.
LINKS = [
    ("fk1", ("FK",), "primary", ("ID",), "CASCADE"),
    ("fk2", ("FK",), "primary", ("ID",), "RESTRICT"),
    ("fk3", ("FK2",), "primary", ("ID",), "RESTRICT"),
    ("fk4", ("FK1", "FK"), "two", ("ID1", "ID2"), "CASCADE"),
    ("C", ("A",), "A", ("A",), "CASCADE"),
    ("C", ("B",), "B", ("B",), "CASCADE"),
    ("multiple", ("FK2",), "primary", ("ID",), "CASCADE"),
    ("multiple", ("FK",), "primary", ("ID",), "CASCADE"),
    ("to_multiple", ("FK",), "multiple", ("ID",), "CASCADE"),
]
# Index tags whose key is a plain field list: (table, columns). fk4.XG0 and indexed.xg0 are
# composite Paradox indexes; C.X02/X03, fk1.x02 ... one-field secondary indexes.
INDEXES = [("fk4", ("FK1", "FK")), ("indexed", ("Indexed",)), ("C", ("A",)), ("C", ("B",)), ("fk1", ("FK",)),
           ("fk3", ("FK2",)), ("multiple", ("FK",)), ("multiple", ("FK2",)), ("to_multiple", ("FK",))]
# Lookups (check 04 and the table at 51): to tables without a key, so no FOREIGN KEY; kept in
# zorvik_columns.lookup and the table's notes.
LOOKUPS = {("joinb", "Id"): "joina.db", ("origin", "FK"): "destination.db"}
PICTURE = ("multiple", "A", "[(*3{#}) ]*3{#}-*4{#}")



def broken_copy(folder):
    """C.DB with record 1's required field A blank, record 2's B = 9, a value B.db does not
    hold, and record 3's A = 7, which A.db does not hold; B.db with its key 5 (record 2, no longer referenced) made 4, so that its key has
    duplicates and is no key in the database. Records (C: three long integers, 12 bytes; B: one,
    4 bytes; high bit set when not blank) from the first data block at the header's length (2048)
    after its 6 bytes."""
    def edit(name, offset, value):
        path = os.path.join(folder, name)
        data = bytearray(open(path, "rb").read())
        first = int.from_bytes(data[2:4], "little") + 6
        data[first + offset:first + offset + 4] = value
        open(path, "wb").write(data)
    edit("C.DB", 4, b"\x00\x00\x00\x00")
    edit("C.DB", 12 + 8, (0x80000009).to_bytes(4, "big"))
    edit("C.DB", 24 + 4, (0x80000007).to_bytes(4, "big"))
    edit("B.db", 4, (0x80000004).to_bytes(4, "big"))


# The single-key index files of tests/fixtures/index (README there): a dBASE III .ndx on a
# character, a date and a numeric field, a Clipper .ntx on ntx_char->v1. Each becomes an index on
# that one field: table -> the SQLite type its field is declared with.
SINGLE_KEY = {"ndx-char": "VARCHAR", "ndx-date": "DATE", "ndx-num": "", "ntx-char": "VARCHAR"}


def check_single_key_indexes(db):
    c = sqlite3.connect(db)
    for table, kind in SINGLE_KEY.items():
        types = {r[1]: r[2] for r in c.execute(f'PRAGMA table_info("{table}")')}
        made = [[x[2] for x in c.execute(f'PRAGMA index_info("{r[1]}")')] for r in c.execute(f'PRAGMA index_list("{table}")')]
        check(len(made) == 1 and len(made[0]) == 1, f"sqlite {table}: indexes {made}, its index file has one key field")
        if made and made[0]:
            check(types[made[0][0]].startswith(kind), f"sqlite {table}: index on {made[0]} of type {types[made[0][0]]}")
    column = [x[2] for r in c.execute('PRAGMA index_list("ntx-char")') for x in c.execute(f'PRAGMA index_info("{r[1]}")')]
    check(column == ["V1"], f"sqlite ntx-char: index on {column}, the .ntx key is ntx_char->v1")
    c.close()


def ranged_copy(folder, to):
    """A, B and C with C.VAL's first check (field C, at 35h) given a minimum 2 and a maximum 2: its
    0C and 10 words set, two long integers 80000002h put after the check (51h), the field list's
    and the integrity's offsets (09, 0D) 8 bytes further. C.DB's field C holds 1, 2, 3: records 1
    and 3 break the range."""
    os.makedirs(to)
    for name in ("A.db", "A.PX", "B.db", "B.PX", "C.DB", "C.PX"):
        shutil.copy(os.path.join(folder, name), to)
    data = bytearray(open(os.path.join(folder, "C.VAL"), "rb").read())
    data[0x35 + 0x0C:0x35 + 0x10] = (1).to_bytes(4, "little")
    data[0x35 + 0x10:0x35 + 0x14] = (1).to_bytes(4, "little")
    data[0x51:0x51] = bytes([0x80, 0, 0, 2, 0x80, 0, 0, 2])
    data[0x09:0x0D] = (0x431 + 8).to_bytes(4, "little")
    data[0x0D:0x11] = (0x6D + 8).to_bytes(4, "little")
    open(os.path.join(to, "C.VAL"), "wb").write(data)


def run(*args):
    return subprocess.run([ZORVIK, *args], capture_output=True, text=True)


def check_sqlite(db, broken):
    c = sqlite3.connect(db)
    tables = {r[0] for r in c.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
    for table in tables - {"zorvik_tables", "zorvik_columns"}:
        notnull = {r[1] for r in c.execute(f'PRAGMA table_info("{table}")') if r[3]}
        want = set(REQUIRED.get(table, ()))
        if broken and table == "C":
            want.discard("A")
        check(notnull == want, f"sqlite {table}: NOT NULL on {sorted(notnull)}, .VAL requires {sorted(want)}")
    default = [r[4] for r in c.execute('PRAGMA table_info("logical")')]
    check(default == ["1"], f"sqlite logical.BOOL default {default}, .VAL's default is true (81h)")
    for table, fields, master, keys, update in LINKS:
        rows = [r for r in c.execute(f'PRAGMA foreign_key_list("{table}")') if r[2] == master]
        groups = {}
        for r in rows:
            groups.setdefault(r[0], []).append(r)
        found = [g for g in groups.values() if tuple(x[3] for x in sorted(g, key=lambda x: x[1])) == fields]
        check(len(found) == 1, f"sqlite {table}: no foreign key {fields} -> {master}")
        if found:
            g = sorted(found[0], key=lambda x: x[1])
            check(tuple(x[4] for x in g) == keys, f"sqlite {table} -> {master}: to {[x[4] for x in g]}")
            check((g[0][5], g[0][6]) == (update, "RESTRICT"), f"sqlite {table} -> {master}: {g[0][5]}/{g[0][6]}")
    for table, columns in INDEXES:
        made = []
        for r in c.execute(f'PRAGMA index_list("{table}")'):
            made.append(tuple(x[2] for x in c.execute(f'PRAGMA index_info("{r[1]}")')))
        check(columns in made, f"sqlite {table}: no index on {columns} (has {made})")
    for (table, field), lookup in LOOKUPS.items():
        got = c.execute("SELECT lookup FROM zorvik_columns WHERE table_name = ? AND field_name = ?",
                        (table, field)).fetchone()
        check(got and got[0].startswith(lookup), f"sqlite zorvik_columns {table}.{field} lookup {got}")
        notes = c.execute("SELECT notes FROM zorvik_tables WHERE table_name = ?", (table,)).fetchone()[0] or ""
        check(lookup in notes, f"sqlite {table}: notes do not say the lookup to {lookup} was not made: {notes!r}")
    got = c.execute("SELECT picture, required FROM zorvik_columns WHERE table_name = ? AND field_name = ?",
                    PICTURE[:2]).fetchone()
    check(got == (PICTURE[2], 0), f"sqlite zorvik_columns picture {got}")
    got = c.execute("SELECT required, default_value FROM zorvik_columns WHERE table_name = 'logical'").fetchone()
    check(got == (1, "true"), f"sqlite zorvik_columns logical {got}")
    findings = c.execute("SELECT findings FROM zorvik_tables WHERE table_name = 'C'").fetchone()[0] or ""
    if broken:
        # Loaded as they are, the broken rows named, the link kept in the table.
        check(list(c.execute('SELECT "C", "A", "B" FROM "C" ORDER BY rowid')) == [(1, None, 4), (2, 2, 9), (3, 7, 6)],
              "sqlite: C's rows changed on the way")
        check([r[0] for r in c.execute('SELECT rowid FROM "C" WHERE "B" NOT IN (SELECT "B" FROM "B")')] == [2],
              "sqlite: C's rows against B")
        check("C_A_required" in findings and "записи 1)" in findings and "не сделано" in findings,
              f"sqlite C: the required field A not reported: {findings!r}")
        check("Reference B" in findings and "записи 2)" in findings, f"sqlite C: the link to B not reported: {findings!r}")
        check("Reference A" in findings and "записи 3)" in findings, f"sqlite C: the link to A not reported: {findings!r}")
    else:
        check(not findings, f"sqlite C: findings {findings!r}")
    c.close()


class PgServer(Server):
    def query(self, db, sql):
        r = self.psql("-At", "-F", "|", "-c", sql, db=db)
        check(r.returncode == 0, f"{db}: {sql}: {r.stderr}")
        return [line.split("|") for line in r.stdout.split("\n") if line]


def check_postgres(server, db, broken):
    notnull = {}
    for table, column in server.query(db, "SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON "
                                          "c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                                          "n.nspname = 'public' AND c.relkind = 'r' AND a.attnum > 0 AND a.attnotnull"):
        notnull.setdefault(table, set()).add(column)
    want = {t: set(f) for t, f in REQUIRED.items()}
    for t in want:  # a key's fields are NOT NULL by being the key
        for (k,) in server.query(db, "SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid JOIN "
                                     "pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY(i.indkey) "
                                     f"WHERE i.indisprimary AND c.relname = '{t}'"):
            want[t].add(k)
    if broken:
        want["C"].discard("A")
    for t, fields in want.items():
        check(notnull.get(t, set()) == fields, f"{db} {t}: NOT NULL on {sorted(notnull.get(t, ()))}, want {sorted(fields)}")
    got = server.query(db, "SELECT column_default FROM information_schema.columns WHERE table_name = 'logical'")
    check(got == [["true"]], f"{db} logical.BOOL default {got}")
    fks = server.query(db, "SELECT c.conrelid::regclass, c.confrelid::regclass, c.confupdtype, c.confdeltype, "
                           "c.convalidated, (SELECT string_agg(attname, ',' ORDER BY k.n) FROM unnest(c.conkey) "
                           "WITH ORDINALITY k(a, n) JOIN pg_attribute ON attrelid = c.conrelid AND attnum = k.a), "
                           "(SELECT string_agg(attname, ',' ORDER BY k.n) FROM unnest(c.confkey) WITH ORDINALITY "
                           "k(a, n) JOIN pg_attribute ON attrelid = c.confrelid AND attnum = k.a) "
                           "FROM pg_constraint c WHERE c.contype = 'f'")
    code = {"CASCADE": "c", "RESTRICT": "r"}
    for table, fields, master, keys, update in LINKS:
        quoted = lambda n: f'"{n}"' if n != n.lower() or n in ("primary",) else n
        row = [r for r in fks if r[0] == quoted(table) and r[1] == quoted(master) and r[5] == ",".join(fields)]
        if broken and master == "B":  # B's key has duplicates: PostgreSQL refuses a link to it
            check(not row, f"{db} {table}: a foreign key to B, whose key has duplicates")
            continue
        check(len(row) == 1, f"{db} {table}: no foreign key {fields} -> {master} ({fks})")
        if row:
            r = row[0]
            check(r[6] == ",".join(keys) and r[2] == code[update] and r[3] == "r",
                  f"{db} {table} -> {master}: {r}")
            invalid = broken and table == "C" and master == "A"
            check(r[4] == ("f" if invalid else "t"), f"{db} {table} -> {master}: validated {r[4]}")
    check(len(fks) == len(LINKS) - broken, f"{db}: {len(fks)} foreign keys, .VAL files hold {len(LINKS)} rules")
    indexes = server.query(db, "SELECT c.relname, (SELECT string_agg(a.attname, ',' ORDER BY k.n) FROM "
                               "unnest(i.indkey) WITH ORDINALITY k(a, n) JOIN pg_attribute a ON a.attrelid = "
                               "i.indrelid AND a.attnum = k.a) FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid")
    for table, columns in INDEXES:
        check([table, ",".join(columns)] in indexes, f"{db} {table}: no index on {columns}")
    got = server.query(db, "SELECT picture, required FROM zorvik_columns WHERE table_name = 'multiple' AND field_name = 'A'")
    check(got == [[PICTURE[2], "f"]], f"{db} zorvik_columns picture {got}")
    if broken:
        if not db.endswith("_script"):
            findings = server.query(db, "SELECT replace(findings, E'\\n', '~') FROM zorvik_tables "
                                        "WHERE table_name = 'C'")[0][0]
            for name, said in (("C_A_required", "не сделано"), ("C_Reference A_fk", "NOT VALID"),
                               ("C_Reference B_fk", "не сделано")):
                check(any(name in line and said in line for line in findings.split("~")),
                      f"{db} C: {name} not reported as {said}: {findings!r}")
        check(server.query(db, 'SELECT "C", "A", "B" FROM "C" ORDER BY "C"') == [["1", "", "4"], ["2", "2", "9"],
                                                                             ["3", "7", "6"]],
              f"{db}: C's rows changed on the way")


def main():
    work = tempfile.mkdtemp(prefix="zorvik-cons-")
    os.chmod(work, 0o755)
    server = None
    try:
        folder = os.path.join(work, "pv")
        shutil.copytree(os.path.join(FIXTURES, "paradox-val"), folder)
        os.remove(os.path.join(folder, "README.md"))
        bad = os.path.join(work, "bad")
        shutil.copytree(folder, bad)
        broken_copy(bad)

        for src, broken in ((folder, False), (bad, True)):
            db = os.path.join(work, ("bad" if broken else "good") + ".sqlite")
            r = run("--sqlite", db, src)
            check(r.returncode == (1 if broken else 0), f"--sqlite {src}: exit {r.returncode}: {r.stderr}")
            check_sqlite(db, broken)

        ranged = os.path.join(work, "ranged")
        ranged_copy(folder, ranged)
        db = os.path.join(work, "ranged.sqlite")
        r = run("--sqlite", db, ranged)
        check(r.returncode == 1, f"--sqlite {ranged}: exit {r.returncode}: {r.stderr}")
        c = sqlite3.connect(db)
        sql = c.execute("SELECT sql FROM sqlite_master WHERE name = 'C'").fetchone()[0]
        check('CHECK ("C" >= 2 AND "C" <= 2)' in sql, f"sqlite ranged C: {sql}")
        check([r[0] for r in c.execute('SELECT "C" FROM "C" ORDER BY rowid')] == [1, 2, 3], "sqlite ranged: rows changed")
        findings = c.execute("SELECT findings FROM zorvik_tables WHERE table_name = 'C'").fetchone()[0] or ""
        check("C_C_range" in findings and "(записи 1, 3)" in findings, f"sqlite ranged C: {findings!r}")
        c.close()

        db = os.path.join(work, "index.sqlite")
        r = run("--sqlite", db, os.path.join(FIXTURES, "index"))
        check(r.returncode == 0, f"--sqlite index: exit {r.returncode}: {r.stderr}")
        check_single_key_indexes(db)

        if not os.path.exists(f"{PGBIN}/initdb"):
            print("PostgreSQL 15 is not installed: its part skipped")
        else:
            server = PgServer(os.path.join(work, "pg"))
            server.start()
            for name, src, broken in (("good", folder, False), ("bad", bad, True)):
                server.psql("-c", f"CREATE DATABASE {name}")
                r = run("--postgres", server.conninfo(name), src)
                check(r.returncode == (1 if broken else 0), f"--postgres {src}: exit {r.returncode}: {r.stderr}")
                check_postgres(server, name, broken)
                script = os.path.join(work, name + ".sql")
                r = run("--sql", script, src)
                check(r.returncode in (0, 1), f"--sql {src}: exit {r.returncode}: {r.stderr}")
                server.psql("-c", f"CREATE DATABASE {name}_script")
                r = server.psql("-q", "-f", script, db=name + "_script")
                check(r.returncode == 0, f"psql -f {script}: {r.stderr}")
                for constraint in ("C_A_required", "C_Reference A_fk", "C_Reference B_fk"):
                    check((constraint in r.stderr) == broken, f"psql -f {script}: notices {r.stderr!r}")
                check_postgres(server, name + "_script", broken)
            server.psql("-c", "CREATE DATABASE ranged")
            r = run("--postgres", server.conninfo("ranged"), ranged)
            check(r.returncode == 1, f"--postgres {ranged}: exit {r.returncode}: {r.stderr}")
            got = server.query("ranged", "SELECT pg_get_constraintdef(oid), convalidated FROM pg_constraint "
                                         "WHERE conname = 'C_C_range'")
            check(got == [['CHECK ((("C" >= 2) AND ("C" <= 2))) NOT VALID', "f"]], f"ranged C_C_range: {got}")
            script = os.path.join(work, "ranged.sql")
            run("--sql", script, ranged)
            server.psql("-c", "CREATE DATABASE ranged_script")
            r = server.psql("-q", "-f", script, db="ranged_script")
            check(r.returncode == 0 and "C_C_range" in r.stderr, f"psql -f {script}: {r.stderr}")
            check(server.query("ranged_script", "SELECT convalidated FROM pg_constraint WHERE conname = 'C_C_range'")
                  == [["f"]], "ranged_script: C_C_range not NOT VALID")

            # A database whose zorvik_columns is of the layout before the fields' checks: its rows
            # are kept, the new columns NULL, through the target and through the script.
            old_layout = ("CREATE TABLE zorvik_columns (table_name text, position integer, field_name text, "
                          "native_type text, native_name text, width integer, decimals integer, column_name text, "
                          "sql_type text); INSERT INTO zorvik_columns VALUES ('old', 1, 'F', 'C', 'Character', 3, 0, "
                          "'F', 'text')")
            script = os.path.join(work, "good.sql")
            for name in ("older", "older_script"):
                server.psql("-c", f"CREATE DATABASE {name}")
                server.query(name, old_layout)
                if name == "older":
                    r = run("--postgres", server.conninfo(name), ranged)
                    check(r.returncode == 1, f"--postgres into {name}: exit {r.returncode}: {r.stderr}")
                else:
                    r = server.psql("-q", "-f", script, db=name)
                    check(r.returncode == 0, f"psql -f {script} into {name}: {r.stderr}")
                got = server.query(name, "SELECT count(*) FILTER (WHERE table_name = 'old' AND required IS NULL), "
                                         "count(*) FILTER (WHERE required) FROM zorvik_columns")
                required = 2 if name == "older" else sum(len(f) for f in REQUIRED.values())  # C alone, or the folder
                check(got == [["1", str(required)]], f"{name}: zorvik_columns {got}")

            # A table whose name fills PostgreSQL's 63 bytes: its constraints' names are cut to
            # fit and stay apart (two rules whose names differ only after the cut).
            long = os.path.join(work, "long")
            os.makedirs(long)
            stem = "Справочник_поставок_и_отгрузок_за_год"  # 71 bytes in UTF-8
            for name in ("A.db", "A.PX", "B.db", "B.PX"):
                shutil.copy(os.path.join(folder, name), long)
            for name in ("C.DB", "C.PX", "C.VAL", "C.X02", "C.X03", "C.Y02", "C.Y03"):
                shutil.copy(os.path.join(folder, name), os.path.join(long, stem + os.path.splitext(name)[1]))
            server.psql("-c", "CREATE DATABASE long")
            r = run("--postgres", server.conninfo("long"), long)
            check(r.returncode in (0, 1), f"--postgres {long}: exit {r.returncode}: {r.stderr}")
            names = [n for (n,) in server.query("long", "SELECT conname FROM pg_constraint WHERE contype = 'f' AND "
                                                        "connamespace = 'public'::regnamespace ORDER BY conname")]
            check(len(names) == 2 and all(len(n.encode()) <= 63 for n in names) and names[0].endswith("_Reference A_fk")
                  and names[1].endswith("_Reference B_fk"), f"long: constraint names {names}")
            notnull = server.query("long", "SELECT count(*) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                           "WHERE attnotnull AND attnum > 0 AND relname LIKE 'Справочник%'")
            check(notnull == [["2"]], f"long: NOT NULL columns {notnull}")
    finally:
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
