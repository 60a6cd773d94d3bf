#!/usr/bin/env bash
# The database export against the tools a user would otherwise take, on one generated table of
# RECORDS records (character, numeric with decimals, integer, date, logical, Cyrillic in code page
# 866; about 1 % deleted), each command run ROUNDS times, the median printed:
#   zorvik --sqlite        limit: no slower than the sqlite3 shell's .import of our own CSV of the
#                          table, and at least 5 times faster than ogr2ogr -f SQLite
#   zorvik --postgres      limit: no slower than pgdbf -s cp866 TABLE | psql, into the same server
#   peak memory of zorvik  limit: under 100 MiB, whatever the table's size
# Every zorvik run loads, then reads back and compares every cell. The PostgreSQL server is one
# of the run's own (tests/tools/pg-server.sh: a folder in /tmp, socket only), stopped at the end.
# sqlite3, ogr2ogr (gdal-bin) and pgdbf are companions of the benchmark only; one not installed
# is left out.
#   bench/dbexport/run.sh [BUILD] [RECORDS] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
records=${2:-1000000}
rounds=${3:-3}
zorvik=$build/src/app/zorvik
work=$(mktemp -d /tmp/zorvik-bench-XXXXXX)
pg=/tmp/zorvik-bench-pg-$$
chmod 755 "$work"
cleanup() { bash "$root/tests/tools/pg-server.sh" stop "$pg" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

/usr/bin/python3 "$here/maketable.py" "$work/big.dbf" "$records"
echo "table: $records records, $(stat -c %s "$work/big.dbf") bytes"

# Runs a command ROUNDS times after `prepare`; prints the median seconds and writes the largest
# peak memory (KiB) to the file "peak".
median() {
  local prepare=$1; shift
  local times=() t peak=0
  for _ in $(seq "$rounds"); do
    eval "$prepare"
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
      echo "failed: $*" >&2; cat "$work/stderr" >&2; return 1; }
    read -r t kib <"$work/time"
    times+=("$t")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$peak" >"$work/peak"
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (rounds + 1) / 2 ))p"
}
ratio() { /usr/bin/python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }

cd "$work"
zs=$(median 'rm -f z.sqlite' "$zorvik" --sqlite z.sqlite big.dbf)
zpeak=$(cat peak)
echo "zorvik --sqlite:              ${zs} s   peak ${zpeak} KiB (limit 102400 KiB)"
if command -v sqlite3 >/dev/null; then
  "$zorvik" --csv big.csv big.dbf
  imp=$(median 'rm -f s.sqlite' sqlite3 s.sqlite '.mode csv' '.import big.csv big')
  echo "sqlite3 .import of our CSV:   ${imp} s   zorvik/import = $(ratio "$zs" "$imp") (limit 1.00)"
fi
if command -v ogr2ogr >/dev/null; then
  ogr=$(median 'rm -f o.sqlite' ogr2ogr -f SQLite o.sqlite big.dbf)
  echo "ogr2ogr -f SQLite:            ${ogr} s   ogr2ogr/zorvik = $(ratio "$ogr" "$zs") (limit at least 5.00)"
fi

if [ -x /usr/lib/postgresql/15/bin/initdb ]; then
  bash "$root/tests/tools/pg-server.sh" start "$pg" >/dev/null
  conn="host=$pg user=postgres dbname=postgres"
  zp=$(median '' "$zorvik" --postgres "$conn" --replace big.dbf)
  ppeak=$(cat peak)
  [ "$ppeak" -gt "$zpeak" ] && zpeak=$ppeak
  echo "zorvik --postgres:            ${zp} s   peak ${ppeak} KiB (limit 102400 KiB)"
  if command -v pgdbf >/dev/null; then
    # pgdbf writes its own DROP TABLE IF EXISTS; one shell pipeline, timed whole.
    pgd=$(median '' bash -c "pgdbf -s cp866 big.dbf | psql -q -v ON_ERROR_STOP=1 '$conn'")
    echo "pgdbf -s cp866 | psql:        ${pgd} s   zorvik/pgdbf = $(ratio "$zp" "$pgd") (limit 1.00)"
  fi
fi
echo "peak memory of zorvik:        ${zpeak} KiB (limit 102400 KiB)"
