#!/usr/bin/env bash
# Starts the real program under the X server this runs in (tests/run-on-xvfb) with a settings
# file naming the JACK device and a JACK server of its own on the dummy driver.
#   EndToEnd.sh <program> <user_input_probe> <document> <rms> <frequency>
# opens a copy of the document, by a relative path with blanks and quotes, checks the
# window's title, records what it plays and checks level and frequency;
#   EndToEnd.sh <program> <user_input_probe> untitled
# starts it without a document and with the welcome window switched off, and looks
# for the new document's window. Either way that window is the program's only one on screen,
# and it quits with Ctrl+Q and expects exit code 0.
set -euo pipefail

program=$1 probe=$2 document=$3 expected_rms=${4:-} expected_frequency=${5:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/ondrel-end-to-end.XXXXXX)
server="ondrel-e2e-$$"
jack_pid="" program_pid=""

# Whatever ends this script (a failure, or the watchdog's TERM) ends what it started.
cleanup() {
  [[ -n $program_pid ]] && kill -9 "$program_pid" 2>/dev/null || true
  [[ -n $jack_pid ]] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# What the script waits for, named when the watchdog ends the wait.
waiting=""
trap '[[ -z $waiting ]] || echo "FAIL: still waiting for $waiting" >&2; exit 1' TERM INT HUP
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" JACK_DEFAULT_SERVER="$server"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Ondrel" "$XDG_DATA_HOME"
cat > "$XDG_CONFIG_HOME/Ondrel/Ondrel.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioDeviceState">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="showWelcomeWindow" val="0"/>
</PROPERTIES>
XML

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jack_pid=$!
jack_wait -s "$server" -w -t 20 >/dev/null || fail "JACK server did not start"

cd "$work"
if [[ $document == untitled ]]; then
  "$program" >"$work/program.log" 2>&1 &
  title="Untitled.ondrel - Ondrel"
else
  folder='my "best" patches'
  mkdir -p "$folder"
  cp "$document" "$folder/"
  name=$(basename "$document")
  "$program" "$folder/$name" >"$work/program.log" 2>&1 &
  title="$name - Ondrel"
fi
program_pid=$!
# The window on screen, as the X server reports it.
"$probe" --window "$title" "$program_pid" >/dev/null || { cat "$work/program.log"; fail "no window \"$title\""; }
# The document's window is the program's only one on screen: the welcome window stays hidden.
shown=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l) || true
[[ $shown -eq 1 ]] || fail "$shown windows of the program on screen, expected the document's alone"

if [[ $document != untitled ]]; then
# The program is up once its JACK ports are connected to the system's.
for _ in $(seq 100); do
  jack_lsp -s "$server" -c 2>/dev/null | grep -q '^   Ondrel:out_2' && break
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log"; fail "program ended early"; }
  sleep 0.2
done
jack_lsp -s "$server" -c | grep -q '^   Ondrel:out_1' || { cat "$work/program.log"; fail "program's outputs are not connected"; }

"$here/RecordJackOutput.sh" "$work/out.wav" 3 "$expected_rms" "$expected_frequency"

fi

# Quit through the quit command: Ctrl+Q into the document window, once it has the keys, as
# the program gives them to it.
"$probe" --focused-window "$title" "$program_pid" >/dev/null ||
  { cat "$work/program.log"; fail "the window \"$title\" never had the keys"; }
xdotool key --clearmodifiers ctrl+q
waiting="the program to quit after Ctrl+Q"
status=0
wait "$program_pid" || status=$?
waiting="" program_pid=""
[[ $status -eq 0 ]] || { cat "$work/program.log"; fail "exit code $status"; }
echo "ok"
