#!/usr/bin/env bash
# scripts/test lists the cases that skipped themselves, with their reasons,
# after ctest's output, and ends with ctest's status. A copy of the scripts
# runs in a folder of its own against stand-ins for dpkg-query, cmake and
# ctest; the stand-in ctest writes a log as ctest writes it, with a
# GoogleTest and a Qt Test program's output.
set -uo pipefail

scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/repo/scripts" "$work/fakes"
cp "$scripts/test" "$scripts/deps.sh" "$work/repo/scripts/"
cat >"$work/fakes/dpkg-query" <<'FAKE'
#!/bin/sh
printf 'install ok installed'
FAKE
# Configures into the folder after -B, builds nothing.
cat >"$work/fakes/cmake" <<'FAKE'
#!/bin/sh
while [ $# -gt 0 ]; do
    [ "$1" = "-B" ] && mkdir -p "$2"
    shift
done
FAKE
cat >"$work/fakes/ctest" <<'FAKE'
#!/bin/sh
mkdir -p Testing/Temporary
cp "$FAKE_CTEST_LOG" Testing/Temporary/LastTest.log
echo "ctest output"
exit "$FAKE_CTEST_STATUS"
FAKE
chmod +x "$work/fakes/"*

cat >"$work/skips.log" <<'LOG'
Start testing: Dec 17 15:14 UTC
----------------------------------------------------------
57/65 Testing: test_e2e_lock_folder
57/65 Test: test_e2e_lock_folder
Command: "/build/tests/e2e/test_e2e_lock_folder"
Directory: /build/tests/e2e/test_e2e_lock_folder.work
"test_e2e_lock_folder" start time: Dec 17 15:14 UTC
Output:
----------------------------------------------------------
[ RUN      ] LockFolderTest.AnotherUsersFolderIsRefused
/src/tests/e2e/LockFolderTest.cpp:174: Skipped
giving a folder to another user needs root
[  SKIPPED ] LockFolderTest.AnotherUsersFolderIsRefused (0 ms)
[ RUN      ] FullDiskTest.ConfigFolder
/src/tests/e2e/FullDiskTest.cpp:81: Skipped
cannot mount a tmpfs on /tmp/x/app/config (Operation not permitted)
QProcess: Destroyed while process ("unshare") is still running.
Google Test trace:
/src/tests/e2e/FullDiskTest.cpp:70: settings file
[  SKIPPED ] FullDiskTest.ConfigFolder (1 ms)
[ RUN      ] LockFolderTest.Runs
[       OK ] LockFolderTest.Runs (0 ms)
[  PASSED  ] 1 test.
[  SKIPPED ] 2 tests, listed below:
[  SKIPPED ] LockFolderTest.AnotherUsersFolderIsRefused
[  SKIPPED ] FullDiskTest.ConfigFolder
<end of output>
Test time =   1.15 sec
----------------------------------------------------------
Test Passed.
49/65 Testing: test_app_tray_window
49/65 Test: test_app_tray_window
Output:
----------------------------------------------------------
PASS   : TrayWindowTest::initTestCase()
SKIP   : TrayWindowTest::trayIconShownInTheTray() no system tray on this display
   Loc: [/src/tests/app/tray/TrayWindowTest.cpp(170)]
Totals: 1 passed, 0 failed, 1 skipped, 0 blacklisted, 1929ms
<end of output>
LOG
cat >"$work/none.log" <<'LOG'
1/1 Test: test_common
Output:
[ RUN      ] Utf.Round
[       OK ] Utf.Round (0 ms)
LOG

failures=0
# check NAME LOG CTEST_STATUS EXPECTED_LINES (the lines after ctest's output)
check() {
    local name=$1 log=$2 ctest_status=$3 want=$4
    local status=0
    env PATH="$work/fakes:$PATH" FAKE_CTEST_LOG="$log" FAKE_CTEST_STATUS="$ctest_status" \
        bash "$work/repo/scripts/test" >"$work/out" 2>&1 || status=$?
    local got
    got="$(awk 'after; /^ctest output$/ { after = 1 }' "$work/out")"
    if [ "$status" -ne "$ctest_status" ] || [ "$got" != "$want" ]; then
        echo "FAIL $name: status $status (want $ctest_status)"
        echo "  after ctest:"; printf '%s\n' "$got" | sed 's/^/    /'
        echo "  wanted:"; printf '%s\n' "$want" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check "skips listed, status kept" "$work/skips.log" 8 "
Skipped cases, with their reasons (the whole output is in $work/repo/build/Testing/Temporary/LastTest.log):
  test_e2e_lock_folder: LockFolderTest.AnotherUsersFolderIsRefused: giving a folder to another user needs root
  test_e2e_lock_folder: FullDiskTest.ConfigFolder: cannot mount a tmpfs on /tmp/x/app/config (Operation not permitted) (settings file)
  test_app_tray_window: TrayWindowTest::trayIconShownInTheTray() no system tray on this display"
check "nothing skipped" "$work/none.log" 0 ""

[ "$failures" -eq 0 ]
