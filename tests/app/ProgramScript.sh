# Sourced by the scripts that start the real program under the X server they run in
# (tests/run-on-xvfb), with `work` set to their temporary folder and `probe` to the
# tests' user_input_probe.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Whether the process is still running: gone, or ended and not yet reaped, counts as ended.
running() { # process id
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  [[ ${stat##*) } != Z* ]]
}

# A home, configuration and data folder of its own under $work, no JACK server answering to
# its server name (and these machines have no ALSA device), and the welcome window switched
# off: the program starts with a new document's window.
use_own_settings() { # name of the JACK server
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" JACK_DEFAULT_SERVER="$1"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/Ondrel" "$XDG_DATA_HOME"
  cat > "$XDG_CONFIG_HOME/Ondrel/Ondrel.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="showWelcomeWindow" val="0"/>
</PROPERTIES>
XML
}

# Prints the id of the new document's window once it shows; fails when the program has ended
# (or has shown none within a minute) first. It waits on the X server's events and the
# program's end.
new_document_window() { # process id of the program
  "$probe" --window 'Untitled.ondrel - Ondrel' "$1"
}
