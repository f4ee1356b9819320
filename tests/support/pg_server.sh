#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests and the load run.
#   pg_server.sh start DIR   initdb in DIR, start on a free port of 127.0.0.1,
#                            write its address to DIR/uri
#   pg_server.sh stop DIR    stop it and remove DIR
# The server refuses to run as root: as root it runs as the postgres user.
set -euo pipefail
action=$1
dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x "$bin/pg_ctl" ]] || { echo "pg_server: PostgreSQL server not installed (scripts/setup-deps)" >&2; exit 1; }
as_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  if [[ -f "$dir/data/postmaster.pid" ]]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$action" in
stop)
  stop
  ;;
start)
  stop
  mkdir -p "$dir"
  [[ $(id -u) -eq 0 ]] && chown postgres "$dir"
  as_owner "$bin/initdb" -D "$dir/data" -U kwfast --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
  for port in $(shuf -i 20000-60000 -n 20); do
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    # Tests want speed, not durability: the data dies with the server.
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
      start >/dev/null; then
      echo "postgresql://kwfast@127.0.0.1:$port/postgres" >"$dir/uri"
      exit 0
    fi
  done
  echo "pg_server: could not start the server, see $dir/server.log" >&2
  exit 1
  ;;
*)
  echo "usage: pg_server.sh start|stop DIR" >&2
  exit 2
  ;;
esac
