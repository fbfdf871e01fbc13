#!/usr/bin/env bash
# scripts/demo's checks before its build: a display that cannot be opened and
# a busy port each end it with their message and status before any build
# step; with both in order the build comes next. A copy of the scripts runs
# in a folder of its own against stand-ins for dpkg-query, xprop and cmake;
# the busy port is a real one, held by the simulator given as $1.
set -uo pipefail

simulator="$1"
scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)"
work="$(mktemp -d)"
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/repo/scripts" "$work/fakes"
cp "$scripts/demo" "$scripts/deps.sh" "$work/repo/scripts/"
cat >"$work/fakes/dpkg-query" <<'FAKE'
#!/bin/sh
printf 'install ok installed'
FAKE
cat >"$work/fakes/xprop" <<'FAKE'
#!/bin/sh
exit "$FAKE_XPROP_STATUS"
FAKE
cat >"$work/fakes/cmake" <<'FAKE'
#!/bin/sh
echo "cmake $*" >>"$FAKE_LOG"
exit 1
FAKE
chmod +x "$work/fakes/"*

# shellcheck disable=SC2016  # the inner shell expands it
accepts() { timeout 2 bash -c ': <>"/dev/tcp/127.0.0.1/$1"' _ "$1" 2>/dev/null; }

failures=0
# check NAME XPROP_STATUS EXPECTED_STATUS EXPECTED_MESSAGE BUILDS(yes/no)
check() {
    local name=$1 xprop_status=$2 want_status=$3 want_message=$4 builds=$5
    : >"$work/log"
    local status=0
    env PATH="$work/fakes:$PATH" DISPLAY=:97 FAKE_XPROP_STATUS="$xprop_status" \
        FAKE_LOG="$work/log" bash "$work/repo/scripts/demo" >"$work/out" 2>"$work/err" ||
        status=$?
    local built=no
    [ -s "$work/log" ] && built=yes
    if [ "$status" -ne "$want_status" ] || [ "$built" != "$builds" ] ||
        ! grep -qF -- "$want_message" "$work/err"; then
        echo "FAIL $name: status $status (want $want_status), build steps: $built (want $builds)"
        sed 's/^/  stdout: /' "$work/out"
        sed 's/^/  stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
    rm -rf "$work/repo/build-release"
}

check "display cannot be opened" 1 4 "cannot open the display :97" no

if accepts 13000 || accepts 11500; then
    echo "note: 127.0.0.1 ports 13000 or 11500 are in use here: the free-port case is left out"
else
    check "display and ports in order" 0 2 "the build failed" yes
fi

"$simulator" --address 127.0.0.1 >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    accepts 13000 && break
    sleep 0.1
done
if ! accepts 13000; then
    echo "FAIL busy port: nothing accepts on 127.0.0.1:13000"
    sed 's/^/  simulator: /' "$work/sim.log"
    failures=$((failures + 1))
else
    check "busy port" 0 3 "a port of the demo is busy: 127.0.0.1:13000" no
fi

[ "$failures" -eq 0 ]
