# SPDX-License-Identifier: MIT
# What the project's scripts share; sourced by them, never run. Each script names itself in $script.

# Where the Windows build keeps what it builds once, outside any build tree: KALVORO_CACHE, or
# kalvoro/ in the user's cache folder.
kalvoro_cache=${KALVORO_CACHE:-${XDG_CACHE_HOME:-${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.cache}/kalvoro}

say() { echo "$script: $*" >&2; }

# Programs the script starts in the background: each is ended by its process id, never by its name,
# so that nothing of the operator's own is touched.
started=()

# Starts a program in the background on the script's own output; its process id is in $last_started.
start_background() {
  "$@" &
  last_started=$!
  started+=("$last_started")
}

# The same, its output in the file given.
start_logged() {
  local log=$1
  shift
  start_background "$@" >"$log" 2>&1
}

# Ends every program started so far and waits until each has gone.
stop_started() {
  local pid
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${started[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  started=()
}

# Runs the command given until it succeeds, for up to five seconds; whether it did.
eventually() {
  for _ in $(seq 50); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to five seconds for a line matching the pattern in the file.
logged() { eventually grep -q "$2" "$1"; }

# The simulator's log (sim/main.cpp), read here alone: "kalvoro-sim: serving URL (Ctrl+C stops)" once it
# listens, then "METHOD TARGET -> STATUS" for each request. A Windows simulator ends its lines with a
# carriage return.
# Prints the URL that the simulator of the log serves, once it does; fails before.
simulator_url() { tr -d '\r' <"$1" | sed -n 's|^kalvoro-sim: serving \(http://[^ ]*\) (.*)$|\1|p' | grep .; }

# Prints each request of the log as its target and HTTP status: "/current_state.xml?pw=***&Output1=1 200".
simulator_requests() { tr -d '\r' <"$1" | sed -n 's/^[A-Z]\{1,\} \([^ ]\{1,\}\) -> \([0-9]\{3\}\)$/\1 \2/p'; }

# Whether the log tells a request of exactly that target answered with that status.
simulator_answered() { simulator_requests "$1" | grep -qxF "$2 $3"; }

# Waits up to five seconds for the simulator of the log to serve (wait_until_serving LOG WHERE); ends the
# script otherwise, with the log and where the simulator did not start.
wait_until_serving() {
  eventually simulator_url "$1" >/dev/null || { cat "$1" >&2; say "the simulator did not start $2"; exit 1; }
}

# Waits up to five seconds for the simulator to answer a request of that target with that status
# (wait_until_answered LOG TARGET STATUS WHAT); ends the script otherwise, with the log and what did not
# reach the simulator.
wait_until_answered() {
  eventually simulator_answered "$1" "$2" "$3" || { cat "$1" >&2; say "$4 did not reach the simulator"; exit 1; }
}

# What the window's table (tests/window_tables.cpp) gives for a key: its title, or the Tabs that take the
# focus from the address box to Refresh.
window_table() { /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"; }

# Starts a virtual display, Xvfb, on a display number free on this machine, and sets DISPLAY to it; its
# log goes into the folder given. Any further arguments are Xvfb's.
start_virtual_display() {
  local folder=$1
  shift
  start_logged "$folder/xvfb.log" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "$@" 3>"$folder/display"
  logged "$folder/display" '^[0-9]' || { cat "$folder/xvfb.log" >&2; say "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(cat "$folder/display")"
}
