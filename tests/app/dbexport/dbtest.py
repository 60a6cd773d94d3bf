"""What the database export's tests share: failures gathered rather than stopping at the first,
and a PostgreSQL server of the test's own, made and ended by tests/tools/pg-server.sh (a cluster
in a folder, its socket there, no TCP port; run as the postgres user when we are root)."""
import os
import subprocess

PGBIN = "/usr/lib/postgresql/15/bin"
PG_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pg-server.sh")

failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def check(condition, text):
    if not condition:
        fail(text)


class Server:
    def __init__(self, folder):
        self.folder = folder

    def start(self):
        subprocess.run(["bash", PG_SERVER, "start", self.folder], check=True, capture_output=True,
                       env=dict(os.environ, PG_BIN=PGBIN))

    def stop(self):
        subprocess.run(["bash", PG_SERVER, "stop", self.folder], capture_output=True, env=dict(os.environ, PG_BIN=PGBIN))

    def conninfo(self, db="postgres"):
        return f"host={self.folder} user=postgres dbname={db}"

    def psql(self, *args, db="postgres"):
        return subprocess.run(["psql", "-X", "-h", self.folder, "-U", "postgres", "-d", db, *args],
                              capture_output=True, text=True)
