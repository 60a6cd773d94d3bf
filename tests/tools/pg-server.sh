#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests, with nothing outside one folder:
#   pg-server.sh start DIR   makes DIR anew (stopping a server an interrupted run left there),
#                            a cluster in DIR/data, and starts it with its socket in DIR and no
#                            TCP port; connect with host=DIR user=postgres dbname=postgres
#   pg-server.sh stop DIR    stops that server and removes DIR
# Run as root (as the tests run in CI), the server runs as the `postgres` user, who then owns
# DIR; DIR's parent folders must let that user through (the tests use a folder in /tmp).
# PG_BIN names the folder of initdb and pg_ctl (default: Debian's PostgreSQL 15).
set -euo pipefail
action=${1:-}
dir=${2:-}
if [ -z "$dir" ] || { [ "$action" != start ] && [ "$action" != stop ]; }; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
data=$dir/data

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_server() {
  if [ -f "$data/postmaster.pid" ]; then
    (cd / && as_owner "$bin/pg_ctl" stop -D "$data" -m fast -w -t 60 >/dev/null) ||
      (cd / && as_owner "$bin/pg_ctl" stop -D "$data" -m immediate -w >/dev/null) || true
  fi
}

if [ "$action" = stop ]; then
  [ -d "$dir" ] || exit 0
  stop_server
  rm -rf "$dir"
  exit 0
fi

if [ -d "$dir" ]; then
  stop_server
  rm -rf "$dir"
fi
mkdir -p "$dir"
chmod 700 "$dir"
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$dir"
fi
cd /
as_owner "$bin/initdb" -D "$data" -U postgres --auth=trust --encoding=UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
# A server for tests: reached through its socket alone, and no waiting on the disk.
cat >>"$data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
fsync = off
synchronous_commit = off
full_page_writes = off
# Few buffers: a table of some hundred KiB already counts as large, and the server may start a
# scan of it where another one left off (synchronize_seqscans) -- which the tests must see.
shared_buffers = 2MB
CONF
# Trusted through the socket, but for one role that must give its password (the tests of a
# refused or missing password).
cat >"$data/pg_hba.conf" <<HBA
local all zorvik_password scram-sha-256
local all all trust
HBA
if ! as_owner "$bin/pg_ctl" start -D "$data" -l "$dir/server.log" -w -t 60 >/dev/null; then
  cat "$dir/server.log" >&2 || true
  exit 1
fi
echo "PostgreSQL started: host=$dir"
