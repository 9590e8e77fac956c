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

# A private X server for hosts that need a display, on the first free display number from 90.
start_xvfb() {
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    CLEANUP_PIDS+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && return 0; sleep 0.1; done
  done
  echo "could not start Xvfb" >&2
  return 1
}

# A private JACK server on the dummy driver (no sound card), named after the script: a name that
# comes back lets JACK take over the registry entry of an earlier run that was not ended cleanly
# (a fresh name each run would fill the registry), and two runs of one script at once are refused.
start_jack() {
  export JACK_DEFAULT_SERVER="velmor-$(basename "$0" .sh)" JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "${1:-48000}" -p "${2:-512}" >"$WORK/jackd.log" 2>&1 &
  local pid=$!
  CLEANUP_PIDS+=("$pid")
  # a loaded machine (a build on both cores) has been seen to take more than five seconds
  for _ in $(seq 300); do
    jack_lsp >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "could not start jackd: $(grep -v XRun "$WORK/jackd.log" | tail -1)" >&2
  return 1
}

finish() {
  if [ "$FAILURES" -gt 0 ]; then
    echo "$(basename "$0"): $FAILURES check(s) failed"
    exit 1
  fi
  echo "$(basename "$0"): all checks passed"
}
