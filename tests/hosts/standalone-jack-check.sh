#!/usr/bin/env bash
# The Linux Standalone app with JACK: on ALSA when no JACK server runs, and as a JACK client on a
# private JACK server with the dummy driver, each under a private X server. About fifteen seconds.
#
#   standalone-jack-check.sh BUNDLE.lv2 VELMOR_RENDER
#
# The app and the tool that writes its settings (velmor-standalone-settings, which `make test` and
# `make screenshot` build) are taken from the build tree the bundle and the renderer come from, or
# from VELMOR_STANDALONE and VELMOR_STANDALONE_SETTINGS. Without the tool the sound is not compared.
#
# Checks:
#   1. with no JACK server, the app starts and plays through ALSA's default device (a private one
#      here, which counts what it is given): at its first start (no audio settings yet), and with
#      JACK chosen in its settings, which choice it then keeps for its next start;
#   2. with JACK chosen and a server running, it opens no device of its own: it is the JACK client
#      Velmor, two inputs and two outputs, connected to the server's system ports as chosen;
#   3. a file played into its inputs and recorded from its outputs (jackfile.c) equals velmor-render
#      --set delayFlavorId=0 bit for bit, once aligned on the first frame that is not silent, and
#      differs from the render at the default flavour: the Clean flavour of the settings file is heard;
#   4. when it quits, the app writes its settings back to ~/.config/Velmor.settings, JACK still chosen.
# KEEP_WORK=1 keeps the scratch folder.
#
# The app reads its audio device (the "audioSetup" XML), the plug-in's state ("filterState") and
# whether its input is muted from that file at start; the script writes it first. Alignment: the
# app runs Velmor on silence from its start, for a time no one measures. Velmor's Clean flavour has
# no free-running modulation, and once its parameter smoothing has settled (well within a second)
# its output on a signal after silence does not depend on how long the silence lasted. So the file
# played opens with three seconds of silence (counted in frames, which a loaded machine cannot
# shorten) and the renderer gets that same file. The app keeps no tempo of its own, and the
# renderer without --bpm plays at 120 bpm, the tempo Velmor assumes without a host.
set -euo pipefail
source "$(dirname "$0")/common.sh"

RATE=48000
PREROLL=$((3 * RATE))
APP=${VELMOR_STANDALONE:-$(dirname "$(dirname "$BUNDLE")")/Standalone/Velmor}
SETTINGS_TOOL=${VELMOR_STANDALONE_SETTINGS:-$(dirname "$(dirname "$RENDER")")/screenshot/velmor-standalone-settings}
SETTINGS=$HOME/.config/Velmor.settings
JACK_SETUP='deviceType="JACK" audioInputDeviceName="system" audioOutputDeviceName="system" audioDeviceRate="48000" audioDeviceInChans="11" audioDeviceOutChans="11"'

if [ ! -x "$APP" ]; then
  fail "the Standalone app is built ($APP)"
  finish
fi
have_settings_tool=1
[ -x "$SETTINGS_TOOL" ] || have_settings_tool=""

# write_settings [DEVICESETUP attributes]: the file the app reads at start: the Clean flavour (when
# the tool is there), the input unmuted, and the given audio device setup (none: a first start).
write_settings() {
  mkdir -p "$(dirname "$SETTINGS")"
  rm -f "$SETTINGS"
  if [ -n "$have_settings_tool" ]; then
    "$SETTINGS_TOOL" "$SETTINGS" delayFlavorId=0
  else
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="shouldMuteInput" val="0"/></PROPERTIES>\n' >"$SETTINGS"
  fi
  [ -z "${1:-}" ] && return 0
  python3 - "$SETTINGS" "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
value = ET.SubElement(tree.getroot(), "VALUE", name="audioSetup")
value.append(ET.fromstring(f"<DEVICESETUP {sys.argv[2]}/>"))
tree.write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
EOF
}

# saved_device_type: the device type of the audio setup in the settings file, or nothing.
saved_device_type() {
  python3 - "$SETTINGS" <<'EOF'
import sys
import xml.etree.ElementTree as ET
for value in ET.parse(sys.argv[1]).getroot().iter("VALUE"):
    setup = value.find("DEVICESETUP")
    if value.get("name") == "audioSetup" and setup is not None:
        print(setup.get("deviceType", ""))
EOF
}

# start_app: the app in the background ($APP_PID); stop_app: SIGINT, the framework's own way to
# quit (it then saves its settings), waiting at most 20 s for it to end.
APP_PID=""
start_app() {
  "$APP" >"$WORK/app-$1.log" 2>&1 &
  APP_PID=$!
  CLEANUP_PIDS+=("$APP_PID")
}
stop_app() {
  kill -INT "$APP_PID" 2>/dev/null || return 1
  for _ in $(seq 200); do
    kill -0 "$APP_PID" 2>/dev/null || { wait "$APP_PID" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  return 1
}
# wait_for TENTHS COMMAND...: polls the command until it succeeds, at most TENTHS tenths of a
# second, and gives up at once when the app has ended.
wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    kill -0 "$APP_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
window_shown() { xdotool search --onlyvisible --name '^Velmor' >/dev/null 2>&1; }

if ! start_xvfb 2>"$WORK/start-xvfb.txt"; then
  fail "a private X server starts ($(cat "$WORK/start-xvfb.txt"))"
  finish
fi

# 1: no JACK server under the name the app looks for; ALSA's default device is a private one whose
# playback side pipes what it gets into wc (its capture side gives silence). That device takes data
# as fast as it comes, so each start lasts only until the app has shown its window.
export JACK_DEFAULT_SERVER="velmor-$(basename "$0" .sh)-none"
cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
    type asym
    playback.pcm { type file slave.pcm "null" file "|wc -c >$WORK/alsa-bytes" format "raw" }
    capture.pcm "null"
}
EOF
for start in first jack-chosen; do
  if [ "$start" = first ]; then write_settings; else write_settings "$JACK_SETUP"; fi
  rm -f "$WORK/alsa-bytes"
  what="with no JACK server ($([ "$start" = first ] && echo "first start" || echo "JACK chosen in its settings")), the app starts and plays through ALSA"
  start_app "no-jack-$start"
  played=""
  if wait_for 300 window_shown; then
    # the app has read its settings: what is there after it quits, it wrote
    rm -f "$SETTINGS"
    stop_app || true
    # wc writes its count once the app has closed the device
    for _ in $(seq 100); do [ -s "$WORK/alsa-bytes" ] && break; sleep 0.1; done
    played=$(cat "$WORK/alsa-bytes" 2>/dev/null || true)
  fi
  if [ "${played:-0}" -gt 0 ]; then
    pass "$what ($played bytes played to ALSA's default device)"
  else
    fail "$what (bytes played: ${played:-none}; $(grep -v -e '^Cannot connect' -e '^jack server' -e '^JackShm' "$WORK/app-no-jack-$start.log" | tail -1))"
  fi
  if [ "$start" = jack-chosen ]; then
    saved=$([ -f "$SETTINGS" ] && saved_device_type || echo "no settings file")
    check "and on quitting saves JACK as its choice for its next start (saved device type: ${saved:-none})" test "$saved" = JACK
  fi
done
rm -f "$HOME/.asoundrc"

# 2: a server, and the app on it.
if ! cc -O2 -o "$WORK/jackfile" "$HOSTS_DIR/jackfile.c" -ljack 2>"$WORK/cc.log"; then
  fail "the JACK file player compiles ($(head -1 "$WORK/cc.log"))"
  finish
fi
# The server's name is this script's (see start_jack): another run of this check, from another
# build tree, may hold it for its fifteen seconds; its server is waited out, not shared.
server_named_here_runs() { JACK_DEFAULT_SERVER="velmor-$(basename "$0" .sh)" jack_lsp >/dev/null 2>&1; }
for _ in $(seq 1200); do server_named_here_runs || break; sleep 0.1; done
if ! start_jack "$RATE" 512 2>"$WORK/start-jack.txt"; then
  fail "a private JACK server on the dummy driver starts ($(cat "$WORK/start-jack.txt"))"
  finish
fi
write_settings "$JACK_SETUP"
start_app jack
# jack_lsp -c: each port, then the ports it is connected to, indented.
connected() { jack_lsp -c 2>/dev/null | awk -v p="$1" -v q="$2" '!/^[ \t]/ { cur = $0 } /^[ \t]/ && cur == p && $1 == q { found = 1 } END { exit !found }'; }
# The app opens its device before it shows its window, and connects its outputs last.
if wait_for 300 window_shown && wait_for 300 connected Velmor:out_2 system:playback_2; then
  ports=$(jack_lsp 2>/dev/null | grep '^Velmor:' | tr '\n' ' ')
  if [ "$ports" = "Velmor:in_1 Velmor:in_2 Velmor:out_1 Velmor:out_2 " ] && connected Velmor:in_1 system:capture_1 \
      && connected Velmor:in_2 system:capture_2 && connected Velmor:out_1 system:playback_1; then
    pass "with JACK chosen, the app is the JACK client Velmor ($ports) connected to the system ports"
  else
    fail "with JACK chosen, the app is the JACK client Velmor connected to the system ports ($(jack_lsp -c 2>/dev/null | tr '\n' ' '))"
  fi
else
  fail "with JACK chosen, the app shows its window and connects its ports ($(jack_lsp -c 2>/dev/null | tr '\n' ' '); $(tail -1 "$WORK/app-jack.log"))"
  finish
fi

# 3: the sound.
if [ -z "$have_settings_tool" ]; then
  echo "SKIP: the sound through the app against velmor-render ($SETTINGS_TOOL is not built)"
else
  "${WAVTOOL[@]}" gen "$WORK/signal.wav" --seconds 1 --bits 32f
  "${WAVTOOL[@]}" pad "$WORK/signal.wav" "$WORK/in.wav" --lead "$PREROLL"
  if timeout 60 "$WORK/jackfile" "$WORK/in.wav" "$WORK/out.f32" 2 Velmor:in_1 Velmor:in_2 Velmor:out_1 Velmor:out_2 >"$WORK/jackfile.log" 2>&1; then
    "${WAVTOOL[@]}" fromraw "$WORK/out.f32" "$WORK/app.wav" --rate "$RATE"
    "$RENDER" --quiet --tail 2 --set delayFlavorId=0 "$WORK/in.wav" "$WORK/render.wav"
    "$RENDER" --quiet --tail 2 "$WORK/in.wav" "$WORK/render-default.wav"
    # How many frames later than the render the recording begins to sound. jackfile cuts the
    # recording at the cycle the file started in, by JACK's frame times: 0 when JACK runs player,
    # app and recorder in that order in one cycle; a graph that ran the app after the recorder would
    # make it a cycle late, a cycle skipped between the recorder's start and the player's a cycle early.
    offset=$(python3 - "$HOSTS_DIR" "$WORK/app.wav" "$WORK/render.wav" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
import wavtool
def first_sound(path):
    frames = wavtool.read_wav(path)[2]
    return next((i for i, frame in enumerate(frames) if any(v != 0.0 for v in frame)), None)
recorded, rendered = first_sound(sys.argv[2]), first_sound(sys.argv[3])
print("none" if recorded is None or rendered is None else recorded - rendered)
EOF
)
    # compare_with RENDER.wav: the recording against a render, the later of the two moved by the offset
    compare_with() {
      if [ "$offset" -ge 0 ]; then "${WAVTOOL[@]}" compare "$1" "$WORK/app.wav" --offset-b "$offset"
      else "${WAVTOOL[@]}" compare "$WORK/app.wav" "$1" --offset-b $((-offset)); fi
    }
    if [[ "$offset" =~ ^-?[0-9]+$ ]] && compare_with "$WORK/render.wav" >"$WORK/compare.txt"; then
      pass "the sound through the app on JACK equals velmor-render --set delayFlavorId=0 bit for bit (offset of the recording, from its first sound: $offset frames; $(cat "$WORK/jackfile.log"); $(cat "$WORK/compare.txt"))"
    else
      fail "the sound through the app on JACK equals velmor-render --set delayFlavorId=0 bit for bit (offset of the recording: ${offset}; $(cat "$WORK/compare.txt" 2>/dev/null))"
    fi
    if [[ "$offset" =~ ^-?[0-9]+$ ]] && ! compare_with "$WORK/render-default.wav" >"$WORK/compare-default.txt"; then
      pass "and differs from the render at the default flavour: the flavour of the settings file is heard ($(cut -d';' -f2 "$WORK/compare-default.txt"))"
    else
      fail "and differs from the render at the default flavour: the flavour of the settings file is heard"
    fi
  else
    fail "a file played through the app on JACK and recorded ($(tail -1 "$WORK/jackfile.log"))"
  fi
fi

# 4: what the app writes of its settings on quitting (it has read the file: the one written here goes).
rm -f "$SETTINGS"
if stop_app && [ -f "$SETTINGS" ] && [ "$(saved_device_type)" = JACK ]; then
  pass "on quitting, the app writes ~/.config/Velmor.settings with JACK as its device type"
else
  fail "on quitting, the app writes ~/.config/Velmor.settings with JACK as its device type ($(ls "$HOME/.config" 2>/dev/null | tr '\n' ' '))"
fi
finish
