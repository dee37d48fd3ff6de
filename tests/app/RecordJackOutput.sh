#!/usr/bin/env bash
# Records the program's two JACK outputs for a few seconds and checks the left channel's
# level (within 10 %) and frequency (within 3 %). The server is the one JACK_DEFAULT_SERVER
# names.
#   RecordJackOutput.sh <wav file> <seconds> <rms> <frequency>
set -euo pipefail

wav=$1 seconds=$2 expected_rms=$3 expected_frequency=$4
capture_pid=""
trap '[[ -n $capture_pid ]] && kill -9 "$capture_pid" 2>/dev/null || true' EXIT
trap 'exit 1' TERM INT HUP
fail() { echo "FAIL: $*" >&2; exit 1; }

jack_capture -s -dc -ns -d "$seconds" --channels 2 --port Ondrel:out_1 --port Ondrel:out_2 "$wav" \
  >"$wav.log" 2>&1 &
capture_pid=$!
sleep 1
# A missing port records silence and still succeeds: see that it is connected.
jack_lsp -c | grep -A2 '^Ondrel:out_1' | grep -q jack_capture || fail "jack_capture is not connected"
wait "$capture_pid" || fail "jack_capture failed"
capture_pid=""

stats=$(sox "$wav" -n trim 0.5 remix 1 stat 2>&1)
rms=$(awk '/^RMS +amplitude/ {print $3}' <<<"$stats")
# The strongest bin of the spectrum (11.7 Hz apart): sox's rough frequency counts zero
# crossings, which a block played late on a loaded machine adds to.
frequency=$(sox "$wav" -n trim 0.5 remix 1 stat -freq 2>&1 |
  awk 'NF == 2 && $1 ~ /^[0-9.]+$/ && $2 + 0 > peak { peak = $2 + 0; at = $1 } END { print at }')
echo "left channel: rms $rms, frequency $frequency Hz"
awk -v r="$rms" -v e="$expected_rms" 'BEGIN { exit !(r > e * 0.9 && r < e * 1.1) }' || fail "rms $rms, expected $expected_rms"
awk -v f="$frequency" -v e="$expected_frequency" 'BEGIN { exit !(f > e * 0.97 && f < e * 1.03) }' ||
  fail "frequency $frequency, expected $expected_frequency"
