#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests, in a folder of its own, listening on loopback only.
#   scripts/pg-cluster.sh start DIR PORT   initialises and starts it; prints its connection URI
#   scripts/pg-cluster.sh stop DIR         stops it and removes DIR
# The tests' cluster trades durability for speed (fsync off). PG_CLUSTER_DURABLE=1 starts it with the
# server's own durable defaults instead, for timings that must hold on a production server.
# The server never runs as root: as root, the cluster belongs to the system user "costpg".
set -euo pipefail
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z "$bindir" ]]; then
    echo "pg-cluster: PostgreSQL server binaries not found under /usr/lib/postgresql" >&2
    exit 1
fi
owner=costpg
as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u "$owner" -- "$@"
    else
        "$@"
    fi
}

case "${1:-}" in
start)
    dir=$2
    port=$3
    mkdir -p "$dir"
    if [[ $(id -u) -eq 0 ]]; then
        id -u "$owner" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$owner"
        chown "$owner" "$dir"
    fi
    password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
    printf '%s\n' "$password" >"$dir/password"
    [[ $(id -u) -eq 0 ]] && chown "$owner" "$dir/password"
    as_owner "$bindir/initdb" -D "$dir/data" -U postgres --pwfile="$dir/password" --auth-host=scram-sha-256 \
        --auth-local=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    settings="-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir -c max_connections=300"
    if [[ "${PG_CLUSTER_DURABLE:-0}" != 1 ]]; then
        # A test cluster: durability traded for speed.
        settings+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    fi
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$settings" \
        start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "postgresql://postgres:$password@127.0.0.1:$port/postgres"
    ;;
stop)
    dir=$2
    if [[ -d "$dir/data" ]]; then
        as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: pg-cluster.sh start DIR PORT | stop DIR" >&2
    exit 2
    ;;
esac
