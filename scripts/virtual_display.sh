# A virtual X display for a program started without a desktop, sourced by run.sh.
#
# The display runs in a session of its own, so a Ctrl+C in the terminal never reaches
# it: the X server would die of it at once and take the program's connection with it
# before the program could end cleanly. The program gets the Ctrl+C as SIGTERM
# instead, which it handles as a closed window, and the display ends after it.

# Starts Xvfb on the first free display from :99 up, with its own authorisation
# cookie, waits until it accepts clients and exports DISPLAY and XAUTHORITY. The
# server's output goes to the log file given. When a second file is given, it names
# the display and its cookie there while the display runs, for scripts/snapshot.sh to
# find it (only its owner may read it). Ends the shell with status 1 when no server
# starts; otherwise the server ends when the shell does.
start_virtual_display() {
  local log=$1 n tries=0 shown=""
  vd_note=${2:-}
  if ! command -v Xvfb >/dev/null || ! command -v xauth >/dev/null; then
    echo "run: Xvfb or xauth is missing (Debian packages xvfb, xauth): run scripts/setup.sh" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$log")"
  vd_dir=$(mktemp -d "${TMPDIR:-/tmp}/oak-display.XXXXXX")
  vd_pid=""
  trap stop_virtual_display EXIT
  n=99
  while [ -z "$shown" ] && [ "$tries" -lt 10 ]; do
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    rm -f "$vd_dir/ready"
    : >"$vd_dir/Xauthority"
    xauth -q -f "$vd_dir/Xauthority" add ":$n" . "$(mcookie)"
    # The server writes its display number to the pipe once it accepts clients; a
    # server that cannot start (another one took the number meanwhile) closes it.
    mkfifo "$vd_dir/ready"
    setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -auth "$vd_dir/Xauthority" -displayfd 3 \
      3>"$vd_dir/ready" </dev/null >>"$log" 2>&1 &
    vd_pid=$!
    read -r -t 60 shown <"$vd_dir/ready" || shown=""
    if [ -z "$shown" ]; then
      kill "$vd_pid" 2>/dev/null || true
      wait "$vd_pid" 2>/dev/null || true
      vd_pid=""
      n=$((n + 1))
      tries=$((tries + 1))
    fi
  done
  if [ -z "$shown" ]; then
    echo "run: the virtual display did not start; its output is in $log" >&2
    exit 1
  fi
  export DISPLAY=":$n" XAUTHORITY="$vd_dir/Xauthority"
  if [ -n "$vd_note" ]; then
    (umask 077 && printf 'DISPLAY=%s\nXAUTHORITY=%s\n' "$DISPLAY" "$XAUTHORITY" >"$vd_note")
  fi
}

# Ends the server and waits for it; removes its cookie and the note naming it.
stop_virtual_display() {
  [ -z "${vd_note:-}" ] || rm -f "$vd_note"
  if [ -n "${vd_pid:-}" ]; then
    kill "$vd_pid" 2>/dev/null || true
    wait "$vd_pid" 2>/dev/null || true
    vd_pid=""
  fi
  [ -z "${vd_dir:-}" ] || rm -rf "$vd_dir"
}

# Runs the command on the display until it ends and returns its status. Ctrl+C, a
# SIGTERM or a hang-up of the shell reach the command as SIGTERM.
run_on_virtual_display() {
  local pid status
  "$@" &
  pid=$!
  trap 'kill -TERM "$pid" 2>/dev/null || true' INT TERM HUP
  # A trapped signal breaks off the wait; the command may still be ending.
  while :; do
    status=0
    wait "$pid" || status=$?
    kill -0 "$pid" 2>/dev/null || break
  done
  trap - INT TERM HUP
  return "$status"
}
