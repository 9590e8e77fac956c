#!/usr/bin/env bash
# Velmor in Qtractor 0.9.31 (Debian's qtractor package), headless: a private X server, a private
# JACK server on the dummy driver, and a session file written here. Not for CI (about half a minute).
#
#   qtractor-check.sh BUNDLE.lv2 VELMOR_RENDER
#
# Checks:
#   1. Qtractor opens a session holding Velmor on a stereo audio track and loads Velmor's binary;
#   2. with the transport rolling, Velmor processes the track's clip, run for run in step with
#      pass-through probes placed before and after it, and its output is not its input;
#   3. that output equals velmor-render's, with the session's settings, on exactly what Velmor was
#      given (see "Capture" below), sample for sample;
#   4. Qtractor saves the session, and the saved file holds the values the session set (Feedback 80,
#      Flavor 2 "Long tail" as the whole number 2, Ping-Pong on), both among Qtractor's parameter
#      values and in the state Velmor handed Qtractor to keep.
# KEEP_WORK=1 keeps the scratch folder (session, taps, renders, logs, screenshots).
#
# What it takes to run Qtractor here:
#   - Qtractor does not start its audio engine without an ALSA sequencer client, and containers
#     have no /dev/snd/seq: fakeseq.c, preloaded, is an empty sequencer. Without it Qtractor shows
#     "The audio/MIDI engine could not be started" and runs nothing.
#   - It ignores SIGTERM (it would ask to save first), so it runs under `timeout -k`: a TERM from the
#     clean-up becomes a KILL a few seconds later. A killed Qtractor leaves its client behind in
#     the JACK server, which then refuses the next one, so each run has a JACK server of its own.
#   - Qtractor is one instance per display: a second start hands its arguments to the first and
#     quits. The X server is private too.
#   - Qtractor runs a track's plug-ins only while the transport rolls; the transport is JACK's
#     (jack_transport starts and stops it).
#   - Saving: Save is disabled in an unmodified session and Save As opens two dialogs, but Qtractor
#     answers a JACK session "save" event (jack_session_notify) by writing the session to a folder.
#
# Capture: Qtractor's export is a dialog, so the sound is taken inside the track instead. Two
# pass-through probes (tests/hosts/probe, urn:velmor-test:probe-thru) sit before and after Velmor
# and tap every frame they are run on (VELMOR_PROBE_TAP): the first tap is everything Velmor was
# given since it was created, the second everything it gave back. velmor-render then runs the first
# tap from its first frame and must produce the second. Nothing about Qtractor's pre-roll, cycle or
# latency has to be known or assumed; the probes' log shows that all three plug-ins were run for
# the same frames in the same blocks.
set -euo pipefail
source "$(dirname "$0")/common.sh"

RATE=48000
LEAD=4096
FEEDBACK=80
FLAVOR=2
PINGPONG=1
SESSION="$WORK/session"
QTR="$SESSION/velmor.qtr"

# The preload, the transport's state and the probes, built for this run.
if ! cc -O2 -shared -fPIC -o "$WORK/fakeseq.so" "$HOSTS_DIR/fakeseq.c" 2>"$WORK/cc.log" \
    || ! cc -O2 -o "$WORK/jackstate" "$HOSTS_DIR/jackstate.c" -ljack 2>>"$WORK/cc.log" \
    || ! { mkdir -p "$WORK/lv2/probe.lv2" && cp "$HOSTS_DIR/probe/manifest.ttl" "$HOSTS_DIR/probe/probe.ttl" "$WORK/lv2/probe.lv2/" \
      && cc -O2 -shared -fPIC -o "$WORK/lv2/probe.lv2/probe.so" "$HOSTS_DIR/probe/probe.c" 2>>"$WORK/cc.log"; }; then
  fail "the sequencer preload, jackstate and the probe plug-in compile ($(head -1 "$WORK/cc.log"))"
  finish
fi

# Qtractor's settings: no autosave (its file would offer a recovery on the next start), Velmor's
# editor not opened by itself, and the messages on stderr rather than only in the window.
mkdir -p "$XDG_CONFIG_HOME/rncbc.org" "$SESSION"
cat >"$XDG_CONFIG_HOME/rncbc.org/Qtractor.conf" <<CONF
[AutoSave]
Enabled=false
[Program]
Version=0.9.31
[Plugins]
OpenEditor=false
[Options]
Display\\StdoutCapture=false
Dialogs\\UseNativeDialogs=false
CONF

"${WAVTOOL[@]}" gen "$SESSION/in.wav" --seconds 1 --lead "$LEAD" --bits 32f
CLIP_FRAMES=$("${WAVTOOL[@]}" stats "$SESSION/in.wav" | awk '{ print $2 }')

plugin_xml() { # plugin_xml URI LABEL "INDEX NAME VALUE"...
  local uri=$1 label=$2 p
  shift 2
  printf '    <plugin type="LV2">\n     <filename>%s</filename>\n     <index>0</index>\n     <label>%s</label>\n     <activated>1</activated>\n     <params>\n' "$uri" "$label"
  for p in "$@"; do
    read -r index name value <<<"$p"
    printf '      <param index="%s" name="%s">%s</param>\n' "$index" "$name" "$value"
  done
  printf '     </params>\n    </plugin>\n'
}

# The session as Qtractor 0.9.31 writes one, cut to what it needs: one stereo audio track on the
# Master bus with the test signal as a clip from frame 0, and the chain probe 1, Velmor, probe 2.
# Velmor's values are given as Qtractor's own parameter values (by port index), with no saved state.
feedback_port=$(control_port_index delayFeedbackId || echo 3)
flavor_port=$(control_port_index delayFlavorId || echo 5)
pingpong_port=$(control_port_index delayPingPongId || echo 4)
cat >"$QTR" <<QTR
<!DOCTYPE qtractorSession>
<session version="Qtractor 0.9.31" name="velmor">
 <properties>
  <directory>$SESSION</directory>
  <sample-rate>$RATE</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <files>
  <audio-list>
   <file name="in.wav">in.wav</file>
  </audio-list>
 </files>
 <tracks>
  <track name="Velmor" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <state>
    <gain>1</gain>
    <panning>0</panning>
   </state>
   <clips>
    <clip name="in">
     <properties>
      <name>in</name>
      <start>0</start>
      <offset>0</offset>
      <length>$CLIP_FRAMES</length>
      <gain>1</gain>
      <panning>0</panning>
     </properties>
     <audio-clip>
      <filename>in.wav</filename>
     </audio-clip>
    </clip>
   </clips>
   <plugins>
$(plugin_xml urn:velmor-test:probe-thru "Probe before" "0 Value 1")
$(plugin_xml "$VELMOR_URI" Velmor "$feedback_port Feedback $FEEDBACK" "$flavor_port Flavor $FLAVOR" "$pingpong_port Ping-Pong $PINGPONG")
$(plugin_xml urn:velmor-test:probe-thru "Probe after" "0 Value 2")
   </plugins>
  </track>
 </tracks>
</session>
QTR

start_xvfb
if ! start_jack "$RATE" 512 2>"$WORK/start-jack.txt"; then
  fail "a private JACK server on the dummy driver starts ($(cat "$WORK/start-jack.txt"))"
  finish
fi

export VELMOR_PROBE_LOG="$WORK/probe.log" VELMOR_PROBE_TAP="$WORK/tap"
(cd "$SESSION" && LD_PRELOAD="$WORK/fakeseq.so" exec timeout -k 3 1800 qtractor "$QTR") >"$WORK/qtractor.log" 2>&1 &
CLEANUP_PIDS+=($!)
TIMEOUT_PID=$!

qtractor_pid() { pgrep -P "$TIMEOUT_PID" -x qtractor; }
# The main window, titled after the session file. (xdotool's own --name match fails on the title's
# non-ASCII dash, so the titles are compared here.)
main_window() {
  local w
  for w in $(xdotool search --name . 2>/dev/null); do
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in "$QTR "*Qtractor) echo "$w"; return 0 ;; esac
  done
  return 1
}
# Open: the main window is up and the engine has its Master bus on JACK; Velmor is loaded when
# Qtractor has its binary mapped.
engine_up() { main_window >/dev/null && jack_lsp 2>/dev/null | grep -q '^Qtractor:Master/out_2$'; }
velmor_mapped() { grep -q "$WORK/lv2/Velmor.lv2/Velmor.so" "/proc/$(qtractor_pid)/maps" 2>/dev/null; }
wait_until 300 engine_up || true
window=$(main_window || true)
import -window root "$WORK/opened.png" 2>/dev/null || true
if [ -z "$window" ] || ! qtractor_pid >/dev/null; then
  fail "Qtractor opens the session with its audio engine on JACK (KEEP_WORK=1 keeps a screenshot, opened.png; window: ${window:-none}; JACK ports: $(jack_lsp 2>/dev/null | tr '\n' ' '); windows: $(xdotool search --name . 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done | tr '\n' ',' ))"
  finish
fi
if wait_until 120 velmor_mapped; then
  pass "Qtractor opens the session, its engine on JACK, with Velmor loaded on the track"
else
  fail "Qtractor opens the session, its engine on JACK, with Velmor loaded on the track (Velmor.so is not mapped)"
  finish
fi

# 2: roll until the probes have seen the clip and two seconds of repeats after it, then stop. The
# transport is JACK's (jackstate.c says its state). Once it is stopped, Qtractor runs the
# plug-ins no more, except for the rest of a cycle begun before: what is read is the log as it
# stands once both probes have been run as often, and of the taps as many frames as that log gives
# both (a probe writes its tap before its log line).
transport_is() { [ "$(timeout -k 5 30 "$WORK/jackstate" 2>/dev/null | cut -d' ' -f1)" = "$1" ]; }
tapped() { [ "$(stat -c %s "$WORK/tap.2.f32" 2>/dev/null || echo 0)" -ge "$1" ]; }
runs_of() { awk -v v="$1" '$1 == "run" && $5 == "value=" v { sub("n=", "", $4); out = out (out == "" ? "" : " ") $4 } END { print out }' "$2"; }
runs_alike() { [ "$(runs_of 1 "$WORK/probe.log" | wc -w)" = "$(runs_of 2 "$WORK/probe.log" | wc -w)" ]; }
want=$(( (CLIP_FRAMES + 2 * RATE) * 8 ))
echo play | timeout -k 5 30 jack_transport >/dev/null 2>&1
rolled=$(wait_until 600 tapped "$want" && echo yes || echo no)
echo stop | timeout -k 5 30 jack_transport >/dev/null 2>&1
wait_until 120 transport_is Stopped || echo "note: JACK's transport was not seen to stop"
wait_until 120 runs_alike || true
cp "$WORK/probe.log" "$WORK/probe-stopped.log"

if [ ! -s "$WORK/tap.1.f32" ] || [ ! -s "$WORK/tap.2.f32" ]; then
  fail "Velmor is run while the transport rolls (no tap: $(ls "$WORK"/tap.* 2>/dev/null | tr '\n' ' '))"
  finish
fi
if [ "$rolled" != yes ]; then
  echo "note: the taps did not reach the end of the clip and two seconds after it in ten minutes"
fi
# Both probes' run() calls, in order, with their lengths: they must be the same list (but for a
# last run of the first probe in a cycle that was under way as the log was read).
runs2=$(runs_of 2 "$WORK/probe-stopped.log")
n2=$(wc -w <<<"$runs2")
runs1=$(runs_of 1 "$WORK/probe-stopped.log" | awk -v n="$n2" '{ NF = n < NF ? n : NF; print }')
extra=$(($(runs_of 1 "$WORK/probe-stopped.log" | wc -w) - n2))
logged=$(($(tr ' ' '\n' <<<"$runs2" | awk '{ s += $1 } END { print s + 0 }') * 8))
head -c "$logged" "$WORK/tap.1.f32" >"$WORK/tap.1.logged.f32"
head -c "$logged" "$WORK/tap.2.f32" >"$WORK/tap.2.logged.f32"
"${WAVTOOL[@]}" fromraw "$WORK/tap.1.logged.f32" "$WORK/velmor-in.wav" --rate "$RATE"
"${WAVTOOL[@]}" fromraw "$WORK/tap.2.logged.f32" "$WORK/velmor-out.wav" --rate "$RATE"
stats=$("${WAVTOOL[@]}" stats "$WORK/velmor-out.wav" --against "$WORK/velmor-in.wav")
if [ -n "$runs2" ] && [ "$runs1" = "$runs2" ] && [ "$extra" -ge 0 ] && [ "$extra" -le 1 ] && awk '{ for (i = 1; i < NF; i++) if ($i == "diff_rms") exit !($(i + 1) > 1e-4) }' <<<"$stats"; then
  pass "Velmor processes the clip while the transport rolls ($n2 runs of $(tr ' ' '\n' <<<"$runs2" | sort -u | tr '\n' ' ')frames, alike before and after it; $stats)"
else
  fail "Velmor processes the clip while the transport rolls (runs before: $((n2 + extra)), after: $n2$([ "$runs1" = "$runs2" ] || echo ', of other lengths'); $stats)"
fi

# 3: the renderer on what Velmor was given.
"$RENDER" --quiet --tail 0 --set "delayFeedbackId=$FEEDBACK" --set "delayFlavorId=$FLAVOR" --set "delayPingPongId=$PINGPONG" \
  "$WORK/velmor-in.wav" "$WORK/render.wav"
if "${WAVTOOL[@]}" compare "$WORK/velmor-out.wav" "$WORK/render.wav" >"$WORK/compare.txt"; then
  pass "Velmor's output in Qtractor equals velmor-render's on the same input bit for bit ($(cat "$WORK/compare.txt"))"
else
  fail "Velmor's output in Qtractor equals velmor-render's on the same input bit for bit ($(cat "$WORK/compare.txt"))"
fi

# 4: save. The File menu's Save is disabled while the session is unmodified, and Save As is two
# dialogs; a JACK session "save" event makes Qtractor write the whole session into a folder given
# here, as its Save would, and needs no window.
mkdir -p "$WORK/saved"
if ! timeout -k 5 120 jack_session_notify save "$WORK/saved/" >"$WORK/session-notify.log" 2>&1; then
  echo "note: jack_session_notify did not finish: $(tail -1 "$WORK/session-notify.log")"
fi
# (jack_session_notify returns with Qtractor's reply, which it sends once the session is written)
saved_file() { find "$WORK/saved" -name '*.qtr' | grep -q .; }
wait_until 60 saved_file || true
saved_qtr=$(find "$WORK/saved" -name '*.qtr' | head -1)
[ -n "$saved_qtr" ] && cp "$saved_qtr" "$WORK/saved.qtr"

saved_values() {
  python3 - "$WORK/saved.qtr" "$VELMOR_URI" <<'PY'
import base64, re, sys, zlib
import xml.etree.ElementTree as ET
path, uri = sys.argv[1], sys.argv[2]
plugin = next((p for p in ET.parse(path).iter("plugin") if (p.findtext("filename") or "").strip() == uri), None)
if plugin is None:
    sys.exit("no Velmor plug-in in the saved session")
params = {p.get("name"): p.text.strip() for p in plugin.iter("param")}
print("params", " ".join(f"{k.replace(' ', '_')}={v}" for k, v in sorted(params.items())))
# Qtractor keeps the plug-in's state as a preset document, compressed the Qt way (a 4-byte length,
# then zlib) and in base64; Velmor's own state document sits in it as a base64 chunk.
config = plugin.find("configs/config")
if config is None or not (config.text or "").strip():
    sys.exit("no saved state for Velmor")
preset = zlib.decompress(base64.b64decode("".join(config.text.split()))[4:]).decode()
ports = dict(re.findall(r'lv2:symbol "(\w+)" ;\s*pset:value ([-0-9.e]+)', preset))
print("state-ports", " ".join(f"{k}={v}" for k, v in sorted(ports.items())))
chunk = re.search(r'Velmor#state> """(.*?)"""', preset, re.S)
doc = base64.b64decode("".join(chunk.group(1).split())) if chunk else b""
own = dict(re.findall(r'<PARAM id="(\w+)" value="([^"]+)"', doc.decode("latin-1")))
print("state-own", " ".join(f"{k}={v}" for k, v in sorted(own.items())))
PY
}
value_in() { # value_in LINE-TAG KEY: the value of KEY on the line starting with LINE-TAG
  awk -v t="$1" -v k="$2" '$1 == t { for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == k) print kv[2] } }' "$WORK/saved.txt"
}
if [ -z "$saved_qtr" ]; then
  fail "Qtractor saves the session on a JACK session event ($(tail -1 "$WORK/session-notify.log"))"
elif ! saved_values >"$WORK/saved.txt" 2>&1; then
  fail "the saved session holds Velmor's values ($(tail -1 "$WORK/saved.txt"))"
else
  bad=""
  expect() { # expect WHAT GOT WANT
    awk -v a="$2" -v b="$3" 'BEGIN { exit !(a != "" && a + 0 == b + 0) }' || bad+=" $1=${2:-absent}(want $3)"
  }
  expect "param Feedback" "$(value_in params Feedback)" "$FEEDBACK"
  expect "param Flavor" "$(value_in params Flavor)" "$FLAVOR"
  expect "param Ping-Pong" "$(value_in params Ping-Pong)" "$PINGPONG"
  expect "state port delayFeedbackId" "$(value_in state-ports delayFeedbackId)" "$FEEDBACK"
  expect "state port delayFlavorId" "$(value_in state-ports delayFlavorId)" "$FLAVOR"
  expect "Velmor's state delayFeedbackId" "$(value_in state-own delayFeedbackId)" "$FEEDBACK"
  expect "Velmor's state delayFlavorId" "$(value_in state-own delayFlavorId)" "$FLAVOR"
  expect "Velmor's state delayPingPongId" "$(value_in state-own delayPingPongId)" "$PINGPONG"
  # the flavour is an enumeration: Qtractor keeps its choice's number, not a fraction of a range
  [ "$(value_in params Flavor)" = "$FLAVOR" ] || bad+=" Flavor saved as '$(value_in params Flavor)', not the choice number $FLAVOR"
  if [ -z "$bad" ]; then
    pass "the saved session holds the values it was given: Feedback $FEEDBACK, Flavor $FLAVOR, Ping-Pong $PINGPONG, in Qtractor's parameters and in Velmor's state ($(grep '^params' "$WORK/saved.txt" | cut -c8-))"
  else
    fail "the saved session holds the values it was given:$bad"
  fi
fi

finish
