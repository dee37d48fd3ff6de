#!/usr/bin/env bash
# Starts the real program under the X server this runs in (tests/run-on-xvfb) with no JACK
# server running and every thread libjack starts held back until libjack has given up on it
# (LateLibjackThreads.cpp, preloaded), as on a heavily loaded machine, and freed memory
# overwritten (MALLOC_PERTURB_); once each such thread has run, it quits with Ctrl+Q and
# expects exit code 0.
#   LateJackThreads.sh <program> <preloaded library> <user_input_probe>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ProgramScript.sh"

program=$(realpath "$1") late_threads=$(realpath "$2") probe=$(realpath "$3")
work=$(mktemp -d /tmp/ondrel-late-jack-threads.XXXXXX)
program_pid=""

# Whatever ends this script (a failure, or the watchdog's TERM) ends what it started.
cleanup() {
  [[ -n $program_pid ]] && kill -9 "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP
ended() { # how the program ended (ended here if it still runs), with its output
  local status=0
  running "$program_pid" && kill -9 "$program_pid"
  wait "$program_pid" || status=$?
  program_pid=""
  cat "$work/program.log" >&2
  ((status > 128)) && status="$status (SIG$(kill -l $((status - 128))))"
  echo "$status"
}
notes() { grep -cx "$1" "$work/threads" || true; }

# With no device, the program falls back to JACK and looks for its devices.
use_own_settings "ondrel-late-threads-$$"
export ONDREL_LATE_THREADS="$work/threads"

cd "$work"
LD_PRELOAD="$late_threads" MALLOC_PERTURB_=165 "$program" >"$work/program.log" 2>&1 &
program_pid=$!
window=$(new_document_window "$program_pid") || fail "no document window; the program ended with status $(ended)"
[[ $(notes loaded) -ge 1 ]] || fail "$late_threads was not loaded into the program"

# Each late thread has its turn while the program runs.
for _ in $(seq 1 300); do
  [[ $(notes running) -eq $(notes started) ]] && break
  running "$program_pid" || break
  sleep 0.1
done
running "$program_pid" || fail "the program ended once libjack's $(notes started) late threads ran, with status $(ended)"
[[ $(notes running) -eq $(notes started) ]] || fail "$(notes running) of libjack's $(notes started) late threads ran"

xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+q
for _ in $(seq 1 300); do
  running "$program_pid" || break
  sleep 0.1
done
running "$program_pid" && fail "the program still runs 30 s after Ctrl+Q"
status=$(ended 2>/dev/null)
[[ $status == 0 ]] || { cat "$work/program.log" >&2; fail "exit code $status"; }
echo "libjack started $(notes started) threads; the program quit normally"
