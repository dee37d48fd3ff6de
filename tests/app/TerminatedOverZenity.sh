#!/usr/bin/env bash
# Starts the real program under the X server this runs in (tests/run-on-xvfb) with Debian's
# zenity first on its PATH, brings up the Open dialog with Ctrl+O typed with no click, then
# ends the program with SIGTERM, as a logout or `kill` does: the dialog ends with it.
#   TerminatedOverZenity.sh <program> <folder holding zenity> <user_input_probe>
set -euo pipefail

[[ -x $2/zenity ]] || { echo "FAIL: $2/zenity is missing: scripts/fetch-zenity unpacks it" >&2; exit 1; }
program=$(realpath "$1") zenity_folder=$(realpath "$2") probe=$(realpath "$3")
work=$(mktemp -d /tmp/ondrel-terminated.XXXXXX)
program_pid="" dialog_pid=""

# Whatever ends this script (a failure, or the watchdog's TERM) ends what it started.
cleanup() {
  [[ -n $program_pid ]] && kill -9 "$program_pid" 2>/dev/null || true
  [[ -n $dialog_pid ]] && kill -9 "$dialog_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP
source "$(dirname "${BASH_SOURCE[0]}")/ProgramScript.sh"

use_own_settings "ondrel-terminated-$$"
export PATH="$zenity_folder:$PATH" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory

cd "$work"
"$program" >"$work/program.log" 2>&1 &
program_pid=$!
window=$(new_document_window "$program_pid") || { cat "$work/program.log" >&2; fail "no document window"; }

for _ in $(seq 1 100); do
  xdotool windowfocus --sync "$window" key ctrl+o 2>/dev/null || true
  for _ in $(seq 1 20); do
    dialog_pid=$(pgrep -P "$program_pid" -x zenity | head -n1) || true
    [[ -n $dialog_pid ]] && break 2
    sleep 0.1
  done
done
[[ -n $dialog_pid ]] || fail "Ctrl+O brought up no zenity dialog"
for _ in $(seq 1 300); do
  xdotool search --onlyvisible --name '^Open Patch$' >/dev/null 2>&1 && break
  sleep 0.1
done

kill -TERM "$program_pid"
for _ in $(seq 1 300); do
  running "$program_pid" || break
  sleep 0.1
done
running "$program_pid" && fail "the program did not end on SIGTERM"
wait "$program_pid" 2>/dev/null || true
program_pid=""
for _ in $(seq 1 100); do
  running "$dialog_pid" || break
  sleep 0.1
done
running "$dialog_pid" && fail "the Open dialog (zenity, process $dialog_pid) outlived the program"
echo "the dialog ended with the program"
