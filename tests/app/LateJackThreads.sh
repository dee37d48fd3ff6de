#!/usr/bin/env bash
# Starts the real program under the X server this runs in (tests/run-on-xvfb) with no JACK
# server running and every thread libjack starts made late (LateLibjackThreads.cpp, preloaded),
# as on a heavily loaded machine; once each such thread has run, it quits with Ctrl+Q and
# expects exit code 0.
#   LateJackThreads.sh <program> <preloaded library>
set -euo pipefail

program=$(realpath "$1") late_threads=$(realpath "$2")
work=$(mktemp -d /tmp/ondrel-late-jack-threads.XXXXXX)
program_pid=""

# Whatever ends this script (a failure, or the watchdog's TERM) ends what it started.
cleanup() {
  [[ -n $program_pid ]] && kill -9 "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP
fail() { echo "FAIL: $*" >&2; exit 1; }
# Whether the process is still running: gone, or ended and not yet reaped, counts as ended.
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  [[ ${stat##*) } != Z* ]]
}
ended() { # how the program ended, with its output
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  cat "$work/program.log" >&2
  ((status > 128)) && status="$status (SIG$(kill -l $((status - 128))))"
  echo "$status"
}
notes() { grep -cx "$1" "$work/threads" || true; }

# No JACK server answers to this name, and these machines have no ALSA device: the program
# falls back to JACK and looks for its devices.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  JACK_DEFAULT_SERVER="ondrel-late-threads-$$" ONDREL_LATE_THREADS="$work/threads"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Ondrel" "$XDG_DATA_HOME"
cat > "$XDG_CONFIG_HOME/Ondrel/Ondrel.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="showWelcomeWindow" val="0"/>
</PROPERTIES>
XML

cd "$work"
LD_PRELOAD="$late_threads" "$program" >"$work/program.log" 2>&1 &
program_pid=$!
# Windows come and go while the program starts: poll.
window=""
for _ in $(seq 1 300); do
  window=$(xdotool search --onlyvisible --name '^Untitled.ondrel - Ondrel$' 2>/dev/null | head -n1) || true
  [[ -n $window ]] && break
  running "$program_pid" || fail "the program ended before its window showed, with status $(ended)"
  sleep 0.1
done
[[ -n $window ]] || fail "no document window"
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
