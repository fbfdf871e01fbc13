#!/usr/bin/env bash
# rigwatch_install_deps (scripts/deps.sh) against stand-ins for id, dpkg-query,
# sudo and apt-get: sudo only for apt-get and only when not root, the
# non-interactive front end reaching apt-get, nothing run when nothing is
# missing, and a clear failure without sudo.
set -uo pipefail

deps="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/deps.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Tools the function needs besides the stand-ins, and nothing else (no sudo).
mkdir -p "$work/tools"
for tool in grep env; do
    ln -s "$(command -v "$tool")" "$work/tools/$tool"
done

mkdir -p "$work/fakes"
cat >"$work/fakes/id" <<'FAKE'
#!/bin/sh
echo "$FAKE_UID"
FAKE
cat >"$work/fakes/dpkg-query" <<'FAKE'
#!/bin/sh
for p in $FAKE_MISSING; do
    [ "$p" = "$3" ] && exit 1
done
printf 'install ok installed'
FAKE
# Like sudo's default env_reset: only PATH and assignments on its command line.
cat >"$work/fakes/sudo" <<'FAKE'
#!/bin/sh
echo "sudo" >>"$FAKE_LOG"
exec env -i PATH="$PATH" FAKE_LOG="$FAKE_LOG" "$@"
FAKE
cat >"$work/fakes/apt-get" <<'FAKE'
#!/bin/sh
echo "apt-get $* [${DEBIAN_FRONTEND:-}]" >>"$FAKE_LOG"
FAKE
chmod +x "$work/fakes/"*

failures=0
# check NAME UID MISSING WITH_SUDO EXPECTED_STATUS EXPECTED_LOG
check() {
    local name=$1 uid=$2 missing=$3 with_sudo=$4 want_status=$5 want_log=$6
    local bin="$work/bin-$name"
    mkdir -p "$bin"
    cp "$work/fakes/"* "$bin/"
    [ "$with_sudo" = yes ] || rm "$bin/sudo"
    : >"$work/log"
    local status=0
    env -i PATH="$bin:$work/tools" FAKE_UID="$uid" FAKE_MISSING="$missing" \
        FAKE_LOG="$work/log" "$BASH" -c 'source "$1" && rigwatch_install_deps' _ "$deps" \
        >"$work/out" 2>"$work/err" || status=$?
    local log
    log="$(cat "$work/log")"
    if [ "$status" -ne "$want_status" ] || [ "$log" != "$want_log" ]; then
        echo "FAIL $name: status $status (want $want_status)"
        echo "  calls:"; sed 's/^/    /' "$work/log"
        echo "  wanted:"; printf '%s\n' "$want_log" | sed 's/^/    /'
        sed 's/^/  stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check user 1000 "xdotool icewm" yes 0 "sudo
apt-get update -qq [noninteractive]
sudo
apt-get install -y -qq --no-install-recommends icewm xdotool [noninteractive]"
check root 0 "xdotool" yes 0 "apt-get update -qq [noninteractive]
apt-get install -y -qq --no-install-recommends xdotool [noninteractive]"
check nothing-missing 1000 "" yes 0 ""
check user-without-sudo 1000 "xdotool" no 1 ""
if ! grep -q "needs root" "$work/err"; then
    echo "FAIL user-without-sudo: no reason given"
    failures=$((failures + 1))
fi

exit $((failures > 0))
