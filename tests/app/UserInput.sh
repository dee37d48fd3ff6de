#!/usr/bin/env bash
# Starts the real program under the X server this runs in (tests/run-on-xvfb), with no
# welcome window and, when one is named, a window manager (its log beside the X server's),
# then types into its document window as a user does (UserInputProbe.cpp).
#   UserInput.sh <program> <user_input_probe> [openbox | <metacity's launcher>]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ProgramScript.sh"

program=$(realpath "$1") probe=$(realpath "$2") manager=${3:-}
work=$(mktemp -d /tmp/ondrel-user-input.XXXXXX)
log=${ONDREL_X_LOGS:-$work}
program_pid="" manager_pid=""

# Whatever ends this script (a failure, or the watchdog's TERM) ends what it started.
cleanup() {
  [[ -n $program_pid ]] && kill -9 "$program_pid" 2>/dev/null || true
  [[ -n $manager_pid ]] && kill "$manager_pid" 2>/dev/null && wait "$manager_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

# The window manager named, until it manages the windows: openbox runs its start-up command
# then (a window mapped while it starts gets no focus), metacity names its check window on the
# root once it has taken the screen.
under="with no window manager"
case ${manager:-none} in
  none) ;;
  openbox)
    under="under openbox"
    mkfifo "$work/managing"
    exec {managing}<>"$work/managing"
    openbox --sm-disable --debug-focus --startup "sh -c 'echo >$work/managing'" >>"$log/openbox.log" 2>&1 &
    manager_pid=$!
    read -r -t 60 -u "$managing" || fail "openbox did not start"
    exec {managing}<&-
    ;;
  *)
    under="under metacity"
    "$manager" --sm-disable --compositor=none >>"$log/metacity.log" 2>&1 &
    manager_pid=$!
    "$probe" --window-manager || fail "metacity did not start"
    ;;
esac

use_own_settings "ondrel-user-input-$$"
cd "$work"
"$program" >"$work/program.log" 2>&1 &
program_pid=$!
"$probe" || { cat "$work/program.log" >&2; fail "$under"; }
