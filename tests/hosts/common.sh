# Shared by the host scripts: arguments, the private scratch folder and the PASS/FAIL lines.
# Sourced, not run. Each script takes the bundle folder and the renderer as its two arguments, or
# VELMOR_LV2_BUNDLE and VELMOR_RENDER from the environment.

VELMOR_URI=https://tamrik.example.com/plugins/Velmor
HOSTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WAVTOOL=(python3 "$HOSTS_DIR/wavtool.py")

BUNDLE=$(realpath "${1:-${VELMOR_LV2_BUNDLE:-}}" 2>/dev/null || true)
RENDER=$(realpath "${2:-${VELMOR_RENDER:-}}" 2>/dev/null || true)
if [ -z "$BUNDLE" ] || [ ! -f "$BUNDLE/manifest.ttl" ] || [ -z "$RENDER" ] || [ ! -x "$RENDER" ]; then
  echo "usage: $(basename "$0") BUNDLE.lv2 VELMOR_RENDER (or VELMOR_LV2_BUNDLE and VELMOR_RENDER)" >&2
  exit 2
fi

# A private scratch folder that is also HOME, so that no host reads or writes the user's settings,
# and an LV2_PATH holding only a copy of the bundle under test and the system's LV2 vocabulary (/usr/lib/lv2).
WORK=$(mktemp -d "${TMPDIR:-/tmp}/velmor-hosts.XXXXXX")
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
mkdir -p "$HOME" "$WORK/lv2"
cp -r "$BUNDLE" "$WORK/lv2/Velmor.lv2"
export LV2_PATH="$WORK/lv2:/usr/lib/lv2"

FAILURES=0
CLEANUP_PIDS=()
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
check() { # check DESCRIPTION COMMAND...: PASS or FAIL on the command's status
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# forget_pid PID: a process that has been waited for leaves the clean-up list, whose last word
# would otherwise go to whatever process gets the number next.
forget_pid() {
  local i
  for i in "${!CLEANUP_PIDS[@]}"; do [ "${CLEANUP_PIDS[$i]}" = "$1" ] && unset "CLEANUP_PIDS[$i]"; done
  CLEANUP_PIDS=("${CLEANUP_PIDS[@]}")
}

# Last started, first ended, one at a time: a host goes before the JACK or X server it runs on. A
# JACK server ended while a client is still attached can stay in JACK's machine-wide registry of
# servers, which holds eight; once it is full no JACK server starts on the machine.
cleanup() {
  local i pid
  for ((i = ${#CLEANUP_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${CLEANUP_PIDS[$i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${KEEP_WORK:-}" ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# The index of the bundle's input control port with the given symbol, or nothing (and status 1)
# when there is none (a build whose parameters are not control ports, as the framework's LV2 wrapper made).
control_port_index() {
  lv2info "$VELMOR_URI" 2>/dev/null | awk -v s="$1" '
    /^[ \t]*Port [0-9]+:/ { idx = $2; sub(":", "", idx); ctl = 0; inp = 0 }
    /lv2core#ControlPort/ { ctl = 1 }
    /lv2core#InputPort/ { inp = 1 }
    $1 == "Symbol:" && $2 == s && ctl && inp { print idx; found = 1 }
    END { exit !found }'
}

# wait_until SECONDS COMMAND...: runs COMMAND every fifth of a second until it succeeds, for at most
# SECONDS (by the clock, however long each try takes); the status is that of its last try. The host
# scripts wait this way for whatever they need to have happened, never for a fixed time: a loaded
# machine or one of two cores takes many times longer than an idle one, so the deadlines are generous.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# A private X server for hosts that need a display, on the first free display number from 90. It is
# ready when a client gets its screen's size from it; on a number another server holds, Xvfb quits
# and the next number is tried.
xvfb_answers() { DISPLAY=":$1" xdotool getdisplaygeometry >/dev/null 2>&1; }
answers_or_gone() { # answers_or_gone PID COMMAND...: COMMAND succeeds, or process PID has ended
  local pid=$1
  shift
  "$@" || ! kill -0 "$pid" 2>/dev/null
}
start_xvfb() {
  local n pid
  for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    pid=$!
    if wait_until 120 answers_or_gone "$pid" xvfb_answers "$n" && xvfb_answers "$n"; then
      CLEANUP_PIDS+=("$pid")
      export DISPLAY=":$n"
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "could not start Xvfb: $(tail -1 "$WORK/xvfb.log")" >&2
  return 1
}

# A private JACK server on the dummy driver (no sound card), named after the script: a name that
# comes back lets JACK take over the registry entry of an earlier run that was not ended cleanly
# (a fresh name each run would fill the registry), and two runs of one script at once are refused.
start_jack() {
  # JACK_NO_START_SERVER: a client that asks before this server is up must not start one of its own
  export JACK_DEFAULT_SERVER="velmor-$(basename "$0" .sh)" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  # -S: each cycle waits for every client, so that a client late on a busy machine delays the cycle
  # rather than hand its output to the next one (in JACK's default asynchronous mode the sound then
  # slips by a cycle); -t: ten seconds before a late client is given up on, not half of one
  jackd --no-realtime -S -t 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r "${1:-48000}" -p "${2:-512}" >"$WORK/jackd.log" 2>&1 &
  local pid=$!
  CLEANUP_PIDS+=("$pid")
  # up when a client can list its ports (a build on both cores has made that take over five seconds);
  # a server that quit (a name another server holds) is not waited for
  if wait_until 120 answers_or_gone "$pid" jack_answers && jack_answers; then
    return 0
  fi
  echo "could not start jackd: $(grep -v XRun "$WORK/jackd.log" | tail -1)" >&2
  return 1
}
jack_answers() { jack_lsp >/dev/null 2>&1; }

finish() {
  if [ "$FAILURES" -gt 0 ]; then
    echo "$(basename "$0"): $FAILURES check(s) failed"
    exit 1
  fi
  echo "$(basename "$0"): all checks passed"
}
