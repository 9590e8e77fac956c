#!/usr/bin/env bash
# Velmor in jalv 1.6 (Debian's jalv package, the console host `jalv`) on a private JACK server with
# the dummy driver, driven at its prompt as a user would. Not for CI (about fifteen seconds).
#
#   jalv-check.sh BUNDLE.lv2 VELMOR_RENDER
#
# Checks:
#   1. jalv runs Velmor as a JACK client, and `controls` lists the ten parameters by symbol at their
#      defaults;
#   2. `presets` lists the five flavour presets by name, and `preset URI` with the Dub preset's URI
#      sets Flavor to 4;
#   3. controls set at the prompt while it runs (`set delayFlavorId 0`, `delayFeedbackId = 80`, the
#      two forms jalv takes) are echoed, and reach the sound: a file played through Velmor (jackfile.c,
#      a player and a recorder on the same JACK cycle) equals velmor-render --set delayFlavorId=0
#      --set delayFeedbackId=80 bit for bit, and differs from the render at Feedback 50;
#   4. `monitors` shows the meters' output ports moved by that sound.
# KEEP_WORK=1 keeps the scratch folder.
#
# Alignment: jalv runs Velmor from its start on silence, for a time no one measures. Velmor's Clean
# flavour has no free-running modulation, and once its parameter smoothing has settled (well within a
# second) its output on a signal after silence does not depend on how long the silence lasted: so
# the file player plays three seconds of silence after the last change, counted in JACK's frames
# (the graph runs Velmor for every one of them, however slowly the machine goes), before the file,
# and the renderer gets the file behind three seconds of silence (PREROLL), its output compared
# from there. The other flavours' modulation
# runs on through silence, so they would need the exact count; Qtractor's check covers one of them.
# jalv sends no tempo while JACK has no timebase master, and the renderer without --bpm plays at
# 120 bpm, the tempo Velmor assumes without one.
set -euo pipefail
source "$(dirname "$0")/common.sh"

RATE=48000
PREROLL=$((3 * RATE))
SYMBOLS=(delayTimeId delayTimeMsId delayFeelId delayFeedbackId delayPingPongId delayFlavorId
  delayDuckingId delayDryOutId delayWetOutId backgroundThemeId)
DEFAULTS=(3 250 1 50 0 1 0 100 100 1)
PRESETS=(Clean Wide "Long tail" "Psy delay" Dub)

if ! cc -O2 -o "$WORK/jackfile" "$HOSTS_DIR/jackfile.c" -ljack 2>"$WORK/cc.log"; then
  fail "the JACK file player compiles ($(head -1 "$WORK/cc.log"))"
  finish
fi
if ! start_jack "$RATE" 512 2>"$WORK/start-jack.txt"; then
  fail "a private JACK server on the dummy driver starts ($(cat "$WORK/start-jack.txt"))"
  finish
fi

# jalv reads its commands from a pipe held open here; its answers go to a log, a line at a time
# (stdbuf: jalv leaves the buffering of its output to stdio, which holds a file's in blocks).
mkfifo "$WORK/commands"
timeout -k 3 900 stdbuf -oL jalv -n velmor "$VELMOR_URI" <"$WORK/commands" >"$WORK/jalv.log" 2>&1 &
JALV_PID=$!
CLEANUP_PIDS+=("$JALV_PID")
exec 3>"$WORK/commands"
trap 'exec 3>&-; cleanup' EXIT

# say COMMAND PATTERN: sends a command and waits (a minute at most: an answer takes milliseconds,
# a busy machine's seconds) until jalv's answer to it, the log from where it stood, holds a line
# matching PATTERN; the answer is in $ANSWER.
ANSWER=""
answered() {
  ANSWER=$(tail -c +"$1" "$WORK/jalv.log")
  grep -qE "$2" <<<"$ANSWER"
}
say() {
  local from
  from=$(($(stat -c %s "$WORK/jalv.log") + 1))
  echo "$1" >&3
  wait_until 60 answered "$from" "$2"
}
control_is() { # control_is SYMBOL VALUE: the last answer prints that control at that value
  awk -v s="$1" -v v="$2" '{ sub(/^(> )+/, "") } $1 == s && $2 == "=" && $3 + 0 == v + 0 { found = 1 } END { exit !found }' <<<"$ANSWER"
}

# 1: up and listing its controls.
jalv_on_jack() { jack_lsp 2>/dev/null | grep -q '^velmor:out_right$'; }
wait_until 300 jalv_on_jack || true
if ! jack_lsp 2>/dev/null | grep -q '^velmor:out_right$' || ! say controls 'backgroundThemeId = '; then
  fail "jalv runs Velmor on JACK and lists its controls ($(grep -v '^>' "$WORK/jalv.log" | tail -2 | tr '\n' ' '))"
  finish
fi
bad=""
for i in "${!SYMBOLS[@]}"; do control_is "${SYMBOLS[$i]}" "${DEFAULTS[$i]}" || bad+=" ${SYMBOLS[$i]}"; done
if [ -z "$bad" ]; then
  pass "jalv runs Velmor on JACK (ports $(jack_lsp | grep -c '^velmor:')) and lists the ten controls at their defaults"
else
  fail "jalv runs Velmor on JACK and lists the ten controls at their defaults (wrong or missing:$bad)"
fi

# 2: the presets by name, and one of them loaded.
say presets 'preset-Dub' || true
listed=$(grep -oE '#preset-[A-Za-z]+ \([^)]*\)' <<<"$ANSWER" | sed 's/.*(\(.*\))/\1/' | sort | tr '\n' ',' || true)
want=$(printf '%s\n' "${PRESETS[@]}" | sort | tr '\n' ',')
if [ "$listed" = "$want" ]; then
  pass "presets lists the five flavour presets by name (${listed%,})"
else
  fail "presets lists the five flavour presets by name (listed: ${listed:-none}; wanted: $want)"
fi
dub=$(grep -oE '[^ >]*#preset-Dub' <<<"$ANSWER" | head -1 || true)
# jalv applies a preset in its own time: its controls are asked for until they show the flavour
flavor_shows() { say controls 'backgroundThemeId = ' && control_is delayFlavorId "$1"; }
if [ -n "$dub" ] && say "preset $dub" '>' && wait_until 60 flavor_shows 4; then
  pass "loading the Dub preset at the prompt sets Flavor to 4"
else
  fail "loading the Dub preset at the prompt sets Flavor to 4 ($(grep -E 'delayFlavorId' <<<"$ANSWER" | tail -1))"
fi

# 3: controls set at the prompt, then the sound.
if say "set delayFlavorId 0" 'delayFlavorId = 0' && say "delayFeedbackId = 80" 'delayFeedbackId = 80' \
    && say controls 'backgroundThemeId = ' && control_is delayFlavorId 0 && control_is delayFeedbackId 80; then
  pass "controls set at the prompt while Velmor runs: delayFlavorId 0 (set SYMBOL VALUE), delayFeedbackId 80 (SYMBOL = VALUE)"
else
  fail "controls set at the prompt while Velmor runs ($(tail -3 "$WORK/jalv.log" | tr '\n' ' '))"
fi

# The meters before any sound, then the sound (jackfile in the background, the meters read while
# it plays, for 4 below).
meters() { awk -v m="$1" '{ sub(/^(> )+/, "") } $1 == m { v = $3 } END { print v }' <<<"$ANSWER"; }
say monitors 'wetLevel = ' || true
wet_before=$(meters wetLevel)
"${WAVTOOL[@]}" gen "$WORK/in.wav" --seconds 1 --bits 32f
timeout 600 "$WORK/jackfile" "$WORK/in.wav" "$WORK/out.f32" 3 2 velmor:in_left velmor:in_right velmor:out_left velmor:out_right >"$WORK/jackfile.log" 2>&1 &
player=$!
CLEANUP_PIDS+=("$player")
wet_moved() { say monitors 'wetLevel = ' && awk -v v="$(meters wetLevel)" 'BEGIN { exit !(v + 0 > 0) }'; }
wait_until 120 wet_moved && moved=yes || moved=no
monitors_seen=$(grep -E 'Level = ' <<<"$ANSWER" | sed 's/^[> ]*//' | tr '\n' ' ')
played=0
wait "$player" || played=$?
forget_pid "$player"
if [ "$played" -eq 0 ]; then
  "${WAVTOOL[@]}" fromraw "$WORK/out.f32" "$WORK/jalv.wav" --rate "$RATE"
  "${WAVTOOL[@]}" pad "$WORK/in.wav" "$WORK/in-preroll.wav" --lead "$PREROLL"
  "$RENDER" --quiet --tail 2 --set delayFlavorId=0 --set delayFeedbackId=80 "$WORK/in-preroll.wav" "$WORK/render.wav"
  "$RENDER" --quiet --tail 2 --set delayFlavorId=0 --set delayFeedbackId=50 "$WORK/in-preroll.wav" "$WORK/render-50.wav"
  if "${WAVTOOL[@]}" compare "$WORK/jalv.wav" "$WORK/render.wav" --offset-b "$PREROLL" >"$WORK/compare.txt"; then
    pass "the sound through jalv equals velmor-render --set delayFlavorId=0 --set delayFeedbackId=80 bit for bit ($(cat "$WORK/jackfile.log"); $(cat "$WORK/compare.txt"))"
  else
    fail "the sound through jalv equals velmor-render --set delayFlavorId=0 --set delayFeedbackId=80 bit for bit ($(cat "$WORK/compare.txt"))"
  fi
  if ! "${WAVTOOL[@]}" compare "$WORK/jalv.wav" "$WORK/render-50.wav" --offset-b "$PREROLL" >"$WORK/compare-50.txt"; then
    pass "and differs from the render at Feedback 50: the value set at the prompt is heard ($(cut -d';' -f2 "$WORK/compare-50.txt"))"
  else
    fail "and differs from the render at Feedback 50: the value set at the prompt is heard"
  fi
else
  fail "a file played through Velmor in jalv and recorded ($(tail -1 "$WORK/jackfile.log"))"
fi

# 4: the meters, at 0 before the sound and above it once the repeats at Feedback 80 ring.
if awk -v v="$wet_before" 'BEGIN { exit !(v != "" && v + 0 == 0) }' && [ "$moved" = yes ]; then
  pass "monitors shows the meters moved by the sound (wetLevel ${wet_before} before it; $monitors_seen)"
else
  fail "monitors shows the meters moved by the sound (wetLevel ${wet_before:-not shown} before it; ${monitors_seen:-no meters shown})"
fi

# jalv ends at the end of its input
exec 3>&-
jalv_gone() { ! kill -0 "$JALV_PID" 2>/dev/null; }
wait_until 60 jalv_gone || echo "note: jalv did not end at the end of its input"
finish
