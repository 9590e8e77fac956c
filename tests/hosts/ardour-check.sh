#!/usr/bin/env bash
# Velmor in Ardour 7 (Debian's ardour package), headless: Ardour's Lua session tool (ardour7-lua) on
# the Dummy audio backend builds and edits the session, ardour7-export renders it. Not for CI (it
# records in real time and starts Ardour seven times: about a minute); `make test-hosts` runs it.
#
#   ardour-check.sh BUNDLE.lv2 VELMOR_RENDER
#
# Checks, with the parameters looked up by their symbols:
#   1. a new session takes Velmor on a stereo track and shows the ten parameters at their defaults;
#   2. loading the "Dub" preset changes them to the preset's values (flavour 4);
#   3. Feedback set to 80 survives save, close and reopening in a new process;
#   3b. the state Velmor saved (its own document, which Ardour hands back on load) agrees with the
#      control port values Ardour saved beside it;
#   4. the track's export (32-bit float WAV) equals velmor-render --set delayFeedbackId=80 on the
#      same input, bit for bit;
#   5. the same with Feedback automated from 80 to 20 at frame 24000 (0.5 s), against
#      velmor-render --change delayFeedbackId=20@SECONDS;
#   6. how Ardour cuts its cycle at that automation event, measured with a probe plug-in.
# KEEP_WORK=1 keeps the scratch folder (session, exports, renders, probe logs) for a closer look.
#
# Input: Ardour's Lua API cannot import a file, so the script records 1.5 s from the Dummy backend's
# silent inputs and then writes the test signal over the take's two mono files (same length and
# format), which makes the region's audio known exactly.
#
# What Ardour does with the audio (measured with tests/hosts/probe, Ardour 7.3, Dummy backend):
#   - An export runs in cycles of the engine's buffer size (1024 frames here), but they are not
#     aligned to the session start: the first cycle of the export covers frames 0..255 and the
#     following ones start at 256 + k * 1024.
#   - An automation event splits the cycle: the plug-in's run() is called up to the event's frame
#     with the old value and from that frame with the new one (for the event at 24000: runs of 192
#     and 832 frames, the second starting exactly at frame 24000). So the change reaches a control
#     port at the event's own sample, not at a cycle start, and velmor-render, which applies
#     --change ID=VALUE@SECONDS at the first sample at or after that time, gets the same sample.
#     This holds for Discrete automation (a step); Linear automation between two points is a ramp
#     that Ardour evaluates at each cycle (and sub-cycle) start instead.
#   - Pre-roll: Velmor has free-running modulation whose phase depends on how many frames the
#     instance has processed, so the renderer has to process exactly as many frames of silence
#     before the input as Ardour did before the export's first frame. Ardour runs the plug-ins from
#     session load on (transport stopped), then an export pre-roll, about 2.1 s in all, and it runs
#     a plug-in that reports latency on its own to read that port (a cycle of silence in an
#     activation of its own, twice here: 2048 frames), before activating it for the session. Two
#     pass-through probes (urn:velmor-test:probe-thru,
#     which also report latency, so that they get that extra run too) sit before and after Velmor;
#     their log gives the frames run before the first non-silent input sample, which is the test
#     signal's first sample at frame LEAD of the session, so pre-roll = that count - LEAD (104192
#     frames in the runs so far; it is read from the log on each run, never assumed). The two
#     probes must have been run identically (same run lengths in the same order), which shows that
#     everything on the track, Velmor between them, was. velmor-render then gets the input behind
#     that many frames of silence, change times shifted by the same number of frames (printed with
#     %.15g), and its output from that frame on is compared with the export.
#   - Ardour declicks the first samples read from disk when the transport starts (a click on frame 0
#     reached the plug-in at 1e-7 of its level), so the test signal starts after LEAD (4096)
#     frames of silence.
#   - Track fader, panner and master bus are unity gain: the probe's values come out exactly.
#   - Ardour sends the plug-in the transport (time:Position, 120 bpm) on its events port; the
#     renderer runs without --bpm, whose default tempo is also 120 bpm.
set -euo pipefail
source "$(dirname "$0")/common.sh"

LEAD=4096
NL=$'\n'
RATE=48000
SYMBOLS=(delayTimeId delayTimeMsId delayFeelId delayFeedbackId delayPingPongId delayFlavorId
  delayDuckingId delayDryOutId delayWetOutId backgroundThemeId)
DEFAULTS=(3 250 1 50 0 1 0 100 100 1)

SESSION="$WORK/session"
NAME=velmor

# Port index of each parameter symbol, for a bundle whose parameters are control ports (Ardour names
# a port's control after its lv2:name, so the symbol has to come from the bundle).
port_table=""
for s in "${SYMBOLS[@]}"; do
  if i=$(control_port_index "$s"); then port_table+="$s = $i, "; fi
done

# Shared Lua: find Velmor's ten controls by symbol (a port by its index, a patch property by the
# property URI Ardour puts in the control's name) and print them as "CTL TAG SYMBOL VALUE".
cat >"$WORK/common.lua" <<LUA
SYMBOLS = { $(printf '"%s", ' "${SYMBOLS[@]}") }
PORT = { $port_table }
function velmor_controls (proc)
  local found = {}
  local a = proc:to_automatable ()
  for param in a:all_automatable_params ():iter () do
    local ac = a:automation_control (param, false)
    local sym = string.match (ac:name (), "^property%-.*:([%w_]+)\$")
    if not sym and param:type () == ARDOUR.AutomationType.PluginAutomation then
      for s, i in pairs (PORT) do if param:id () == i then sym = s end end
    end
    if sym then found[sym] = ac end
  end
  return found
end
function print_controls (tag, proc)
  local c = velmor_controls (proc)
  for _, s in ipairs (SYMBOLS) do
    if c[s] then print (string.format ("CTL %s %s %.6g", tag, s, c[s]:get_value ()))
    else print (string.format ("CTL %s %s missing", tag, s)) end
  end
end
function open (path, name)
  AudioEngine:set_backend ("None (Dummy)", "", "")
  if name then return load_session (path, name) end
end
-- the route's plug-in with the given URI (Velmor's by default): the probes share its route
function velmor_of (route_name, uri)
  local r = Session:route_by_name (route_name)
  assert (not r:isnil (), "no route " .. route_name)
  local i = 0
  while true do
    local p = r:nth_plugin (i)
    assert (not p:isnil (), "no plug-in " .. (uri or "$VELMOR_URI") .. " on " .. route_name)
    if p:to_insert ():plugin (0):unique_id () == (uri or "$VELMOR_URI") then return p, i end
    i = i + 1
  end
end
-- the end of every script: the session saved and closed, and DONE for run_lua to find
function save_and_close ()
  Session:save_state ("")
  close_session ()
  print ("DONE")
end
-- a step from 'before' to 'after' at frame 'at' on the control's automation lane, played back
function automate_step (ac, before, after, at)
  local al = ac:alist ()
  al:clear_list ()
  al:set_interpolation (Evoral.InterpolationStyle.Discrete)
  al:add (Temporal.timepos_t (0), before, false, false)
  al:add (Temporal.timepos_t (at), after, false, false)
  ac:set_automation_state (ARDOUR.AutoState.Play)
end
LUA

run_lua() { # run_lua NAME: runs $WORK/NAME.lua, output in $WORK/NAME.out, fails on a Lua error
  (cd "$WORK" && timeout 180 ardour7-lua "$WORK/$1.lua") >"$WORK/$1.out" 2>&1 || true
  if grep -q '^Error:' "$WORK/$1.out" || ! grep -q '^DONE' "$WORK/$1.out"; then
    echo "ardour7-lua $1.lua did not finish: $(grep -m1 -E '^Error:' "$WORK/$1.out" || tail -1 "$WORK/$1.out")"
    return 1
  fi
}

controls_are() { # controls_are TAG FILE SYMBOL=VALUE...: each listed control prints that value
  local tag=$1 file=$2 ok=0 kv sym want got
  shift 2
  for kv in "$@"; do
    sym=${kv%%=*} want=${kv#*=}
    got=$(awk -v t="$tag" -v s="$sym" '$1 == "CTL" && $2 == t && $3 == s { print $4 }' "$file")
    if ! awk -v a="$got" -v b="$want" 'BEGIN { exit !(a != "" && a != "missing" && a + 0 == b + 0) }'; then
      echo "  $sym is ${got:-absent}, expected $want"
      ok=1
    fi
  done
  return $ok
}

# 1-3: the session, the controls, the preset, the saved value.
cat >"$WORK/create.lua" <<LUA
dofile ("$WORK/common.lua")
open ()
assert (create_session ("$SESSION", "$NAME", $RATE))
local t = Session:new_audio_track (2, 2, nil, 1, "Velmor", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
-- a take of 1.5 s whose files are then replaced by the test signal
t:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1500000)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)
Session:disable_record (false, false)
t:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
print ("BLOCK", Session:get_block_size ())

local p = ARDOUR.LuaAPI.new_plugin (Session, "$VELMOR_URI", ARDOUR.PluginType.LV2, "")
assert (not p:isnil (), "Velmor not found")
t:add_processor_by_index (p, 0, nil, true)
print_controls ("default", p)
local plug = p:to_insert ():plugin (0)
local dub = plug:preset_by_label ("Dub")
if dub then
  print ("PRESET Dub", plug:load_preset (dub))
  ARDOUR.LuaAPI.usleep (200000)
else
  print ("PRESET Dub missing")
end
print_controls ("dub", p)
ARDOUR.LuaAPI.reset_processor_to_default (p)
local c = velmor_controls (p)
if c.delayFeedbackId then c.delayFeedbackId:set_value (80, PBD.GroupControlDisposition.NoGroup) end
print_controls ("set", p)
-- Ardour copies its controls into the plug-in's ports at the start of its next cycle; a save in the
-- same instant as a change would find the plug-in one cycle behind, which no user is quick enough for.
ARDOUR.LuaAPI.usleep (200000)
save_and_close ()
LUA

if ! run_lua create; then
  fail "Ardour creates a session with Velmor on a stereo track ($(tail -1 "$WORK/create.out"))"
  finish
fi
pass "Ardour creates a session with Velmor on a stereo track (engine cycle $(awk '$1 == "BLOCK" { print $2 }' "$WORK/create.out") frames)"

msg=""
defaults=()
for i in "${!SYMBOLS[@]}"; do defaults+=("${SYMBOLS[$i]}=${DEFAULTS[$i]}"); done
if msg=$(controls_are default "$WORK/create.out" "${defaults[@]}"); then
  pass "new instance shows the ten parameters at their defaults"
else
  fail "new instance shows the ten parameters at their defaults${msg:+$NL$msg}"
fi

msg=""
if grep -q '^PRESET Dub true' "$WORK/create.out" && msg=$(controls_are dub "$WORK/create.out" delayFlavorId=4); then
  pass "the Dub preset loads and sets Flavor to Dub ($(awk '$1 == "CTL" && $2 == "dub" { printf "%s=%s ", $3, $4 }' "$WORK/create.out"))"
else
  fail "the Dub preset loads and sets Flavor to Dub ($(grep '^PRESET' "$WORK/create.out"))${msg:+$NL$msg}"
fi

cat >"$WORK/reopen.lua" <<LUA
dofile ("$WORK/common.lua")
assert (open ("$SESSION", "$NAME"))
print_controls ("reopened", velmor_of ("Velmor"))
close_session ()
print ("DONE")
LUA
msg=""
if run_lua reopen && msg=$(controls_are reopened "$WORK/reopen.out" delayFeedbackId=80 delayFlavorId=1 delayDryOutId=100); then
  pass "Feedback 80 is kept through save and reopening in a new process"
else
  fail "Feedback 80 is kept through save and reopening in a new process${msg:+$NL$msg}"
fi

# 3b: what Velmor itself restores on load (its saved state) has to say what its control ports say:
# Ardour restores both, and a value the state holds that the ports do not gets heard in 4 and 5.
state_vs_ports() {
  python3 - "$SESSION/$NAME.ardour" "$VELMOR_URI" <<'PY'
import base64, os, re, sys
import xml.etree.ElementTree as ET
path, uri = sys.argv[1], sys.argv[2]
proc = next(p for p in ET.parse(path).iter("Processor") if p.get("unique-id") == uri)
ports = {p.get("symbol"): float(p.get("value")) for p in proc.iter("Port") if p.get("symbol")}
lv2 = proc.find("lv2")
ttl = open(os.path.join(os.path.dirname(path), "plugins", proc.get("id"), lv2.get("state-dir"), "state.ttl")).read()
blob = base64.b64decode(re.search(r'"""(.*?)"""', ttl, re.S).group(1).replace("\n", ""))
state = {k: float(v) for k, v in re.findall(rb'<PARAM id="(\w+)" value="([^"]+)"', blob)}
state = {k.decode(): v for k, v in state.items()}
bad = [f"{k}: state {state[k]:g}, port {ports[k]:g}" for k in sorted(state) if k in ports and state[k] != ports[k]]
print("; ".join(bad) if bad else f"{len(state)} parameters agree")
sys.exit(1 if bad else 0)
PY
}
if msg=$(state_vs_ports 2>&1); then
  pass "the state Velmor saved agrees with its control ports ($msg)"
else
  fail "the state Velmor saved agrees with its control ports ($msg)"
fi

# The probes (tests/hosts/probe), built for this run: two pass-through ones count the pre-roll for
# 4 and 5, the marking one shows the cycle for 6.
PROBE="$WORK/lv2/probe.lv2"
mkdir -p "$PROBE"
cp "$HOSTS_DIR/probe/manifest.ttl" "$HOSTS_DIR/probe/probe.ttl" "$PROBE/"
if ! cc -O2 -shared -fPIC -o "$PROBE/probe.so" "$HOSTS_DIR/probe/probe.c" 2>"$WORK/probe-cc.log"; then
  fail "the probe plug-in compiles ($(head -1 "$WORK/probe-cc.log"))"
  finish
fi

# 4: the export against the renderer. The take's files become the test signal.
take=("$SESSION"/interchange/*/audiofiles/*%L.wav)
frames=$("${WAVTOOL[@]}" stats "${take[0]}" | awk '{ print $2 }')
"${WAVTOOL[@]}" gen "$WORK/in.wav" --frames "$frames" --lead "$LEAD" --bits 32f
"${WAVTOOL[@]}" split "$WORK/in.wav" "${take[0]}" "${take[0]/\%L.wav/%R.wav}"

# A pass-through probe on each side of Velmor: Ardour instantiates all three when it loads the
# session, so they have been run alike from then on; the log shows it.
cat >"$WORK/probes.lua" <<LUA
dofile ("$WORK/common.lua")
assert (open ("$SESSION", "$NAME"))
local t = Session:route_by_name ("Velmor")
local _, at = velmor_of ("Velmor")
for _, where in ipairs ({ at, at + 2 }) do
  local p = ARDOUR.LuaAPI.new_plugin (Session, "urn:velmor-test:probe-thru", ARDOUR.PluginType.LV2, "")
  assert (not p:isnil (), "pass-through probe not found")
  assert (t:add_processor_by_index (p, where, nil, true) == 0, "probe not added")
end
local names = {}
for i = 0, 3 do local p = t:nth_plugin (i); if not p:isnil () then names[#names + 1] = p:name () end end
print ("CHAIN", table.concat (names, " | "))
save_and_close ()
LUA
if ! run_lua probes; then
  fail "pass-through probes placed around Velmor ($(grep -m1 '^Error' "$WORK/probes.out"))"
  finish
fi

# export_and_compare WHAT OUT.wav VELMOR-RENDER-ARGUMENTS...: exports, reads the pre-roll from the
# probes' log, renders the input behind that much silence and compares from there. A change time
# is given in session frames as --change ID=VALUE@fFRAMES and handed to the renderer in seconds,
# shifted by the pre-roll.
export_and_compare() {
  local what=$1 out=$2 format preroll arg args=() rc=0
  shift 2
  rm -f "$out.probe.log"
  VELMOR_PROBE_LOG="$out.probe.log" timeout 180 ardour7-export -b float -o "$out" "$SESSION" "$NAME" >"$out.log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ] || [ ! -s "$out" ]; then
    # its progress lines start with "*"; what it said otherwise, and how it ended, tell why
    fail "$what: ardour7-export failed (exit status $rc$([ "$rc" -eq 124 ] && echo ', timed out'); $(grep -v '^\*' "$out.log" | tail -2 | tr '\n' ' '))"
    return
  fi
  format=$("${WAVTOOL[@]}" stats "$out" | awk '{ for (i = 1; i < NF; i++) if ($i == "format") print $(i + 1) }')
  if ! python3 "$HOSTS_DIR/probelog.py" "$out.probe.log" --lead "$LEAD" >"$out.preroll"; then
    fail "$what: pre-roll counted by the probes ($(cat "$out.preroll"))"
    return
  fi
  preroll=$(awk '{ print $2 }' "$out.preroll")
  for arg in "$@"; do
    if [[ $arg =~ ^(.*)@f([0-9]+)$ ]]; then
      arg="${BASH_REMATCH[1]}@$(awk -v f="${BASH_REMATCH[2]}" -v p="$preroll" -v r="$RATE" 'BEGIN { printf "%.15g", (f + p) / r }')"
    fi
    args+=("$arg")
  done
  "${WAVTOOL[@]}" pad "$WORK/in.wav" "$out.in.wav" --lead "$preroll"
  "$RENDER" --quiet --tail 0 "${args[@]}" "$out.in.wav" "$out.render.wav"
  if [ "$format" = float32 ] && "${WAVTOOL[@]}" compare "$out" "$out.render.wav" --offset-b "$preroll" >"$out.txt"; then
    pass "$what equals velmor-render ${args[*]} after $preroll frames of silence (export $format; $(cat "$out.preroll"); $(cat "$out.txt"))"
  else
    fail "$what equals velmor-render ${args[*]} after $preroll frames of silence (export $format; $(cat "$out.preroll"); $(cat "$out.txt"))"
  fi
}
export_and_compare "export with Feedback 80" "$WORK/export-80.wav" --set delayFeedbackId=80

# 5: Feedback automated 80 -> 20 at 0.5 s, a step on the lane.
CHANGE_AT=$((RATE / 2))
cat >"$WORK/automate.lua" <<LUA
dofile ("$WORK/common.lua")
assert (open ("$SESSION", "$NAME"))
local c = velmor_controls (velmor_of ("Velmor"))
automate_step (c.delayFeedbackId, 80, 20, $CHANGE_AT)
save_and_close ()
LUA
if ! run_lua automate; then
  fail "Feedback automation lane written ($(grep -m1 '^Error' "$WORK/automate.out"))"
else
  export_and_compare "export with Feedback automated 80 -> 20 at frame $CHANGE_AT" "$WORK/export-auto.wav" \
    --set delayFeedbackId=80 --change "delayFeedbackId=20@f$CHANGE_AT"
fi

# 6: where the automation event lands in Ardour's cycle, read from the marking probe placed last
# (after Velmor and the pass-through probes) with the same step on its own control: its left
# output is the value it was given, its right output marks the start of each run() with the run's
# length.
cat >"$WORK/probe.lua" <<LUA
dofile ("$WORK/common.lua")
assert (open ("$SESSION", "$NAME"))
local t = Session:route_by_name ("Velmor")
local p = ARDOUR.LuaAPI.new_plugin (Session, "urn:velmor-test:probe", ARDOUR.PluginType.LV2, "")
assert (not p:isnil (), "probe not found")
local _, last = velmor_of ("Velmor", "urn:velmor-test:probe-thru")
t:add_processor_by_index (p, last + 2, nil, true)
local a = p:to_automatable ()
automate_step (a:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, 0), false), 80, 20, $CHANGE_AT)
save_and_close ()
LUA
if run_lua probe && timeout 180 ardour7-export -b float -o "$WORK/probe.wav" "$SESSION" "$NAME" >"$WORK/probe-export.log" 2>&1; then
  HOSTS_DIR=$HOSTS_DIR python3 -c '
import sys, os
sys.path.insert(0, os.environ["HOSTS_DIR"])
import wavtool
_, _, f = wavtool.read_wav(sys.argv[1])
at = int(sys.argv[2])
starts = [i for i, fr in enumerate(f) if fr[1] != 0.0]
lengths = {i: round(f[i][1] * 8192) for i in starts}
first_new = next((i for i, fr in enumerate(f) if fr[0] == 20.0), -1)
cycle = max(set(lengths.values()), key=list(lengths.values()).count)
before = max((i for i in starts if i < at), default=-1)
print(f"cycle {cycle} frames; runs start at {starts[:3]}...; run before the event: {before}+{lengths.get(before)};"
      f" a run starts at the event: {at in lengths} (length {lengths.get(at)}); new value from frame {first_new}")
sys.exit(0 if first_new == at and at in lengths else 1)
' "$WORK/probe.wav" "$CHANGE_AT" >"$WORK/probe.txt" && status=0 || status=1
  if [ "$status" -eq 0 ]; then
    pass "Ardour splits its cycle at the automation event: the new value applies from frame $CHANGE_AT ($(cat "$WORK/probe.txt"))"
  else
    fail "Ardour splits its cycle at the automation event: the new value applies from frame $CHANGE_AT ($(cat "$WORK/probe.txt"))"
  fi
else
  fail "probe session exported ($(grep -m1 '^Error' "$WORK/probe.out" || tail -1 "$WORK/probe-export.log"))"
fi

finish
