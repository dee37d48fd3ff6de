#!/usr/bin/env bash
# Starts the real program where it can open no display: DISPLAY unset or empty, naming a
# display that no X server has, and naming one whose socket is there but takes no
# connection (a server gone, or not yet listening). Each time it says so in one line on
# standard error, naming the display, and exits with status 1 before anything else: no
# crash dump, nothing written to its settings or data folders.
#   NoDisplay.sh <program>
set -euo pipefail

program=$1
work=$(mktemp -d /tmp/ondrel-no-display.XXXXXX)
lock="" socket=""
cleanup() {
  [[ -n $socket ]] && rm -f "$socket"
  [[ -n $lock ]] && rm -f "$lock"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/started-in"

# A display number that no X server has, kept from them for the test by its lock file, which
# a server checks and takes before it makes the display's socket.
for number in $(seq 500 999); do
  [[ -e /tmp/.X11-unix/X$number ]] && continue
  if (set -o noclobber; printf '%10d\n' $$ >"/tmp/.X$number-lock") 2>/dev/null; then
    lock=/tmp/.X$number-lock
    break
  fi
done
[[ -n $lock ]] || { echo "FAIL: no free display number" >&2; exit 1; }

failures=0
# expect <case> <line expected on standard error> <environment for env(1)...>
expect() {
  local case=$1 said=$2 status=0
  shift 2
  (cd "$work/started-in" && env "$@" "$program" </dev/null >"$work/out" 2>"$work/err") || status=$?
  local problems=()
  ((status == 1)) || problems+=("exit status $status, not 1")
  [[ $(cat "$work/err") == "$said" ]] || problems+=("standard error was: $(cat "$work/err")")
  [[ ! -s $work/out ]] || problems+=("standard output was: $(cat "$work/out")")
  [[ ! -e $work/started-in/Ondrel.dmp ]] || problems+=("it left a crash dump")
  local written
  written=$(find "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" -mindepth 1 | head -n 1)
  [[ -z $written ]] || problems+=("it wrote $written")
  if ((${#problems[@]})); then
    echo "FAIL: $case:" >&2
    printf '  %s\n' "${problems[@]}" >&2
    failures=$((failures + 1))
  else
    echo "ok: $case"
  fi
  rm -rf "${work:?}/started-in" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  mkdir -p "$work/started-in" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
}

expect "DISPLAY unset" "ondrel: no display is set (DISPLAY is empty)" -u DISPLAY
expect "DISPLAY empty" "ondrel: no display is set (DISPLAY is empty)" DISPLAY=
expect "no server" "ondrel: cannot open display \":$number\"" DISPLAY=":$number"

# A socket bound where the server's would be, that nobody listens on; the folder as an X
# server makes it, where none has yet.
[[ -d /tmp/.X11-unix ]] || mkdir -m 1777 /tmp/.X11-unix
socket=/tmp/.X11-unix/X$number
perl -MSocket -e 'socket(my $s, AF_UNIX, SOCK_STREAM, 0) or die "$!"; bind($s, pack_sockaddr_un($ARGV[0])) or die "$!"' \
  "$socket"
expect "a socket that takes no connection" "ondrel: cannot open display \":$number\"" DISPLAY=":$number"

((failures == 0)) || { echo "FAIL: $failures of the cases" >&2; exit 1; }
