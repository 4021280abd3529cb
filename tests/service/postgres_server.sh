#!/usr/bin/env bash
# Starts (start DIR) or stops (stop DIR) a PostgreSQL server of the tests' own in DIR, on a free
# loopback port, trusting local connections. On start it writes the server's address to
# DIR/address; where PostgreSQL's binaries are missing it writes DIR/unavailable with the reason
# instead, and the tests that need the server skip with it.
set -u
action=$1
dir=$2
find_bin() {
  command -v "$1" 2>/dev/null && return
  ls /usr/lib/postgresql/*/bin/"$1" 2>/dev/null | sort -V | tail -1
}
initdb=$(find_bin initdb)
pg_ctl=$(find_bin pg_ctl)
as_server() {
  # initdb and postgres refuse to run as root: run them as the postgres user there.
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case $action in
  start)
    rm -rf "$dir"
    mkdir -p "$dir"
    if [[ -z $initdb || -z $pg_ctl ]]; then
      echo "PostgreSQL's initdb and pg_ctl were not found (install the postgresql package)" > "$dir/unavailable"
      exit 0
    fi
    if [[ $(id -u) -eq 0 ]]; then
      if ! id postgres >/dev/null 2>&1; then
        echo "running as root and there is no postgres user to run the server as" > "$dir/unavailable"
        exit 0
      fi
      chown postgres "$dir"
    fi
    if ! as_server "$initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C >"$dir/initdb.log" 2>&1; then
      echo "initdb failed: $(tail -3 "$dir/initdb.log")" > "$dir/unavailable"
      exit 0
    fi
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if ! as_server "$pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-p $port -k $dir -h 127.0.0.1 -c max_connections=300 -c fsync=off -c synchronous_commit=off" start >/dev/null; then
      echo "the PostgreSQL server did not start: $(tail -3 "$dir/server.log")" > "$dir/unavailable"
      exit 0
    fi
    echo "postgresql://postgres@127.0.0.1:$port/postgres" > "$dir/address"
    ;;
  stop)
    if [[ -f $dir/address ]]; then as_server "$pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1; fi
    rm -rf "$dir"
    ;;
esac
exit 0
