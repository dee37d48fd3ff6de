#!/usr/bin/env bash
# tests/run-on-xvfb keeps the X server's log, and what the command wrote beside it (a window
# manager's log), where its output says, when the command fails, when the server goes away
# before the command ends, and when the run is killed outright; a passing run leaves nothing.
#   XServerLogs.sh <run-on-xvfb>
set -euo pipefail

run_on_xvfb=$(realpath "$1")
work=$(mktemp -d /tmp/ondrel-x-server-logs.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs run-on-xvfb in a fresh folder with the command given; sets `status`, `output` (its
# standard error) and `kept` (the folder its output names, or empty).
run() {
  rm -rf "$work/run" && mkdir "$work/run"
  status=0
  output=$(cd "$work/run" && "$run_on_xvfb" "$@" 2>&1 >/dev/null) || status=$?
  kept=$(sed -n 's/^run-on-xvfb: .* kept in \(.*\)\/$/\1/p' <<<"$output")
}
# Every test command here writes a window manager's log beside the server's first.
wm='echo "window manager started" >"$ONDREL_X_LOGS/openbox.log"'

run bash -c "$wm && xdpyinfo >/dev/null"
[[ $status == 0 ]] || fail "a passing run ended with status $status: $output"
[[ -z $kept && -z $(ls -A "$work/run") ]] || fail "a passing run left: $(ls -R "$work/run")"

run bash -c "$wm && xdpyinfo >/dev/null && exit 5"
[[ $status == 5 ]] || fail "a failing run ended with status $status, not the command's 5: $output"
[[ -n $kept && $kept == "$work/run/x-server-logs/"* ]] || fail "the output names no log kept under the working folder: $output"
[[ -f $kept/Xvfb.log && -f $kept/openbox.log ]] || fail "the logs were not kept in $kept: $(ls -R "$work/run")"

# The server killed while the command still runs: the command itself passes.
run bash -c "$wm"' && pid=$(pgrep -P $PPID -x Xvfb) && kill -KILL $pid &&
  while xdpyinfo >/dev/null 2>&1; do sleep 0.05; done'
[[ $status != 0 ]] || fail "a run whose X server went away passed: $output"
[[ -n $kept && -f $kept/openbox.log ]] || fail "the logs were not kept when the X server went away: $output"
grep -q 'X server ended before the command did, with status 137 (SIGKILL)' "$kept/Xvfb.log" ||
  fail "the kept log does not say how the server ended: $(cat "$kept/Xvfb.log")"
grep -q 'X server ended before the command did' <<<"$output" || fail "the output does not say the server went away: $output"

# run-on-xvfb killed outright, as a test's time limit does: the log stays.
rm -rf "$work/run" && mkdir "$work/run"
(cd "$work/run" && exec "$run_on_xvfb" bash -c "$wm && exec sleep 600" 2>/dev/null) &
runner=$!
for _ in $(seq 600); do [[ -f $(echo "$work"/run/x-server-logs/*/openbox.log) ]] && break; sleep 0.1; done
# The X server and the command, then run-on-xvfb itself.
children=$(pgrep -P "$runner") || fail "nothing runs under run-on-xvfb"
kill -KILL "$runner" $children
wait "$runner" 2>/dev/null || true
[[ -f $(echo "$work"/run/x-server-logs/*/Xvfb.log) ]] || fail "a killed run kept no log: $(ls -R "$work/run")"
echo "PASS"
