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

# Waits up to five seconds for a line matching the pattern in the file.
logged() {
  for _ in $(seq 50); do
    grep -q "$2" "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Starts a virtual display, Xvfb, on a display number free on this machine, and sets DISPLAY to it; its
# log goes into the folder given. Any further arguments are Xvfb's.
start_virtual_display() {
  local folder=$1
  shift
  start_logged "$folder/xvfb.log" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "$@" 3>"$folder/display"
  logged "$folder/display" '^[0-9]' || { cat "$folder/xvfb.log" >&2; say "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(cat "$folder/display")"
}
