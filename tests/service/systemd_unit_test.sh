#!/usr/bin/env bash
# The skybox-service@.service unit as systemd reads it: `systemd-analyze verify` must accept it
# without a word (an unknown or misspelt setting is only a warning there), and the command line
# it runs must start the service (an option the program does not know would fail every start).
# Usage: systemd_unit_test.sh SKYBOX_SERVICE UNIT. Exits 77 (skipped) without systemd-analyze.
set -euo pipefail
binary=$1
unit=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIPPED: systemd-analyze is not installed (scripts/install-deps installs systemd)"
  exit 77
fi
dir=$(mktemp -d)
trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# An instance of the template, running the program under test.
instance="$dir/skybox-service@$port.service"
sed "s#/usr/bin/skybox-service#$binary#" "$unit" > "$instance"
if ! out=$(systemd-analyze verify --man=no "$instance" 2>&1) || [[ -n $out ]]; then
  echo "FAILED: systemd-analyze verify:"
  echo "$out"
  exit 1
fi

# The ExecStart line with systemd's specifiers and the environment file's variables filled in.
exec_start=$(sed -n '/^ExecStart=/,/[^\\]$/p' "$instance" | sed 's/^ExecStart=//; s/\\$//' | tr -d '\n')
exec_start=${exec_start//%i/$port}
exec_start=${exec_start//%H/$(hostname)}
exec_start=${exec_start//\$\{SKYBOX_DB\}/$dir/skybox.db}
exec_start=${exec_start//\$SKYBOX_OPTIONS/--api-key unit-test-key}
# shellcheck disable=SC2086  # systemd splits the line on spaces as the shell does here
$exec_start > "$dir/out" 2>&1 &
pid=$!
for _ in $(seq 600); do
  grep -q "listening on" "$dir/out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "listening on http://127.0.0.1:$port" "$dir/out"; then
  echo "FAILED: the unit's command line did not start the service: $exec_start"
  cat "$dir/out"
  exit 1
fi
health=$(python3 -c "import urllib.request; print(urllib.request.urlopen('http://127.0.0.1:$port/healthz').status)")
kill -TERM "$pid"
wait "$pid" && status=0 || status=$?
pid=
if [[ $health != 200 || $status != 0 ]]; then
  echo "FAILED: /healthz answered $health, the service exited with $status after SIGTERM"
  cat "$dir/out"
  exit 1
fi
echo "PASSED"
