#!/usr/bin/env bash
# Velmor in Ardour 7 (Debian's ardour package), headless: Ardour's Lua session tool (ardour7-lua) on
# the Dummy audio backend builds and edits the session, ardour7-export renders it. Not for CI (it
# records and plays in real time and starts Ardour nine times: about a minute); `make test-hosts`
# runs it.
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
#   6. Ardour splits its cycle at that automation event, as a marking probe plug-in's log of the
#      run shows, and 6b. the export holds what the probe wrote, so the new value is heard from the
#      event's frame;
#   7. the bypass as a user switches it (the insert's enable ()), on a tone through Velmor, Clean
#      and the default flavour: it goes through Velmor's lv2:enabled port, a 5 ms crossfade, the
#      input exactly while bypassed, and none of the repeats of before after switching back (see
#      bypasscheck.py).
# KEEP_WORK=1 keeps the scratch folder (session, exports, renders, probe logs) for a closer look.
#
# Input: Ardour's Lua API cannot import a file, so the script records 1.5 s from the Dummy backend's
# silent inputs and then writes the test signal over the take's two mono files (same length and
# format), which makes the region's audio known exactly.
#
# Timing: nothing here waits for a fixed time. The Lua scripts poll Ardour's own state (the track
# armed, the transport rolling and at 1.5 s, the take a region, the engine two cycles on from a
# change) with deadlines of a minute or more, and everything said about cycles, the pre-roll and
# where the automation lands is read from the probes' log of the same run, never assumed.
#
# What Ardour does with the audio (measured with tests/hosts/probe, Ardour 7.3, Dummy backend):
#   - An export runs in cycles of the engine's buffer size (1024 frames in the runs so far), but
#     they are not aligned to the session start: the first cycle of the export covered frames
#     0..255 and the following ones started at 256 + k * 1024. Check 6 takes the cycles from the
#     probes' log (a pass-through probe without automation is run once a cycle), not from these
#     figures.
#   - An automation event splits the cycle: the plug-in's run() is called up to the event's frame
#     with the old value and from that frame with the new one (for the event at 24000: runs of 192
#     and 832 frames, the second starting exactly at frame 24000). Only the automated plug-ins' runs
#     are split; the others on the track are run once for the whole cycle. So the change reaches a
#     control port at the event's own sample, not at a cycle start, and velmor-render, which applies
#     --change ID=VALUE@SECONDS at the first sample at or after that time, gets the same sample.
#     This holds for Discrete automation (a step); Linear automation between two points is a ramp
#     that Ardour evaluates at each cycle (and sub-cycle) start instead. A plug-in that declares
#     buf-size:coarseBlockLength is not split: it gets the new value at the next cycle's start.
#   - Ardour keeps the automation event in musical time (1 beat at 120 bpm for frame 24000); the
#     frame the checks expect it at is the one Ardour itself gives for it (EVENT lines of the Lua
#     scripts), and so is the session start an export begins at.
#   - Pre-roll: Velmor has free-running modulation whose phase depends on how many frames the
#     instance has processed, so the renderer has to process exactly as many frames of silence
#     before the input as Ardour did before the export's first frame. Ardour runs the plug-ins from
#     session load on (transport stopped), then an export pre-roll, about 2.1 s in all, and it runs
#     a plug-in that reports latency on its own to read that port (a cycle of silence in an
#     activation of its own, twice here: 2048 frames), before activating it for the session. Two
#     pass-through probes (urn:velmor-test:probe-thru,
#     which also report latency, so that they get that extra run too) sit before and after Velmor;
#     their log gives the frames run before the first non-silent input sample, which is the test
#     signal's first sample at frame LEAD of the take, so pre-roll = that count - LEAD (104192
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
-- a step from 'before' to 'after' at frame 'at' on the control's automation lane, played back;
-- prints the lane's points as Ardour holds them ("EVENT TAG FRAME VALUE", the frame on the
-- timeline) and where the session, and so an export, starts ("START FRAME")
function automate_step (tag, ac, before, after, at)
  local al = ac:alist ()
  al:clear_list ()
  al:set_interpolation (Evoral.InterpolationStyle.Discrete)
  al:add (Temporal.timepos_t (0), before, false, false)
  al:add (Temporal.timepos_t (at), after, false, false)
  ac:set_automation_state (ARDOUR.AutoState.Play)
  for e in al:events ():iter () do print (string.format ("EVENT %s %d %.9g", tag, e.when:samples (), e.value)) end
  print ("START", Session:current_start_sample ())
end
-- polls cond () every 10 ms until it holds, for at most 'seconds' by the clock; false if it never did
function wait_for (seconds, cond)
  local deadline = ARDOUR.LuaAPI.monotonic_time () + seconds * 1000000
  while not cond () do
    if ARDOUR.LuaAPI.monotonic_time () > deadline then return false end
    ARDOUR.LuaAPI.usleep (10000)
  end
  return true
end
function new_stereo_track (name)
  return Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
end
-- a take of 'seconds' on each of the tracks, whose files are then replaced by the test signal:
-- armed (which Ardour does in its own time), rolling from frame 0 until the transport is that far
-- on, then stopped, and over once Ardour has made each take a region on its track; prints each
-- region, track by track: "TAKE POSITION LENGTH START LEFT-FILE RIGHT-FILE" (START: where in its
-- files the region starts)
function record_takes (tracks, seconds)
  for _, t in ipairs (tracks) do
    t:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
    assert (wait_for (120, function () return t:rec_enable_control ():get_value () == 1 end), "a track was never armed")
  end
  Session:maybe_enable_record (false)
  Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  assert (wait_for (120, function () return Session:actively_recording () end), "recording never started")
  assert (wait_for (300, function () return Session:transport_sample () >= $RATE * seconds end), "the transport never reached " .. seconds .. " s")
  Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
  local function all_taken ()
    for _, t in ipairs (tracks) do if t:playlist ():n_regions () == 0 then return false end end
    return true
  end
  assert (wait_for (120, function () return not Session:transport_rolling () and all_taken () end), "a take never became a region")
  Session:disable_record (false, false)
  for _, t in ipairs (tracks) do
    t:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
    for r in t:playlist ():region_list ():iter () do
      local files = {}
      for c = 0, r:to_audioregion ():n_channels () - 1 do files[#files + 1] = r:source (c):to_filesource ():path () end
      print ("TAKE", r:position ():samples (), r:length ():samples (), r:start ():samples (), table.concat (files, " "))
    end
  end
end
-- until the engine has run 'count' whole cycles from now: Ardour hands a control's value to the
-- plug-in's port at the start of a cycle, so a change made now has reached the plug-in by then
function wait_cycles (count)
  local from = AudioEngine:processed_samples ()
  assert (wait_for (120, function () return AudioEngine:processed_samples () >= from + (count + 1) * Session:get_block_size () end),
    "the engine ran no cycle for two minutes")
end
LUA

run_lua() { # run_lua NAME: runs $WORK/NAME.lua, output in $WORK/NAME.out, fails on a Lua error
  # (the deadline only ends a hung Ardour: a step takes seconds, a minute on two busy cores)
  (cd "$WORK" && timeout 600 ardour7-lua "$WORK/$1.lua") >"$WORK/$1.out" 2>&1 || true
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
local t = new_stereo_track ("Velmor")
record_takes ({ t }, 1.5)
print ("BLOCK", Session:get_block_size ())

local p = ARDOUR.LuaAPI.new_plugin (Session, "$VELMOR_URI", ARDOUR.PluginType.LV2, "")
assert (not p:isnil (), "Velmor not found")
t:add_processor_by_index (p, 0, nil, true)
print_controls ("default", p)
local plug = p:to_insert ():plugin (0)
local dub = plug:preset_by_label ("Dub")
if dub then
  print ("PRESET Dub", plug:load_preset (dub))
  -- the controls show the preset at once; the plug-in gets it at its next cycle, before the reset
  wait_cycles (2)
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
wait_cycles (2)
save_and_close ()
LUA

if ! run_lua create; then
  fail "Ardour creates a session with Velmor on a stereo track ($(tail -1 "$WORK/create.out"))"
  finish
fi
pass "Ardour creates a session with Velmor on a stereo track (engine cycle $(awk '$1 == "BLOCK" { print $2 }' "$WORK/create.out") frames; take: $(awk '$1 == "TAKE" { printf "%sa region at frame %s, %s frames", n++ ? ", " : "", $2, $3 }' "$WORK/create.out"))"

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

# 4: the export against the renderer. The files of the take's region (of each region the track
# holds, should Ardour have made more than one: they have to lie alike) become the test signal,
# whose first sound is LEAD frames into the take: at timeline frame SOUND_AT.
# takes_alike OUT: the TAKE lines of a Lua script's output (every region made of a take) are alike,
# stereo, and start at their files' start, so that one signal written over all their files lies
# alike on the timeline; take_frames and take_at OUT give their length and position.
takes_alike() {
  [ "$(awk '$1 == "TAKE" && NF == 6 && $4 == 0 { print $2, $3 }' "$1" | sort -u | wc -l)" -eq 1 ] \
    && ! awk '$1 == "TAKE" && (NF != 6 || $4 != 0)' "$1" | grep -q .
}
take_frames() { awk '$1 == "TAKE" { print $3; exit }' "$1"; }
take_at() { awk '$1 == "TAKE" { print $2; exit }' "$1"; }
# fill_takes OUT SIGNAL.wav: the stereo signal over the two mono files of each region
fill_takes() {
  local left right
  while read -r _ _ _ _ left right; do
    "${WAVTOOL[@]}" split "$2" "$left" "$right"
  done < <(awk '$1 == "TAKE"' "$1")
}
if ! takes_alike "$WORK/create.out"; then
  fail "the take is one stereo stretch of audio from its files' start ($(grep '^TAKE' "$WORK/create.out" | tr '\n' ';'))"
  finish
fi
"${WAVTOOL[@]}" gen "$WORK/in.wav" --frames "$(take_frames "$WORK/create.out")" --lead "$LEAD" --bits 32f
fill_takes "$WORK/create.out" "$WORK/in.wav"
SOUND_AT=$(($(take_at "$WORK/create.out") + LEAD))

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
print ("START", Session:current_start_sample ())
save_and_close ()
LUA
if ! run_lua probes; then
  fail "pass-through probes placed around Velmor ($(grep -m1 '^Error' "$WORK/probes.out"))"
  finish
fi
START=$(awk '$1 == "START" { print $2 }' "$WORK/probes.out")

# ardour_export OUT.wav: ardour7-export of the session into OUT.wav (32-bit float), the probes'
# log in OUT.wav.probe.log and what the tool said in OUT.wav.log; EXPORT_RC is its exit status.
# Ardour 7.3 can hang as an export starts on a busy machine: its main thread waits in
# Session::start_audio_export for the butler, which waits in butler_transport_work, and the engine
# runs no plug-in any more (seen on two cores under load in about one export in twenty). An export
# in which nothing moves (no line from the tool or the probes, no byte of the file) for two
# minutes, when a busy export writes a line every second, is ended and run again, three times at
# most; EXPORT_NOTE says so.
ardour_export() {
  local out=$1 attempt pid seen now quiet
  EXPORT_NOTE=""
  for attempt in 1 2 3; do
    rm -f "$out" "$out.probe.log"
    VELMOR_PROBE_LOG="$out.probe.log" ardour7-export -b float -o "$out" "$SESSION" "$NAME" >"$out.log" 2>&1 &
    pid=$!
    CLEANUP_PIDS+=("$pid")
    seen="" quiet=$SECONDS
    while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - quiet)) -lt 120 ]; do
      now=$(stat -c %s "$out.log" "$out.probe.log" "$out" 2>/dev/null | tr '\n' ' ' || true)
      [ "$now" != "$seen" ] && seen=$now quiet=$SECONDS
      sleep 0.5
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      forget_pid "$pid"
      EXPORT_NOTE+="; export attempt $attempt hung (nothing moved for two minutes, after $(tr '\r' '\n' <"$out.log" | grep -c '^\* Exporting' || true) progress lines) and was ended"
      EXPORT_RC=124
      continue
    fi
    EXPORT_RC=0
    wait "$pid" || EXPORT_RC=$?
    forget_pid "$pid"
    return 0
  done
  return 0
}
export_failed() { # export_failed OUT.wav: why the export did not give a file, for a FAIL line
  echo "ardour7-export failed (exit status $EXPORT_RC$([ "$EXPORT_RC" -eq 124 ] && echo ', hung')$EXPORT_NOTE;" \
    "$(grep -v '^\*' "$1.log" | tail -2 | tr '\n' ' '))"
}

# export_and_compare WHAT OUT.wav VELMOR-RENDER-ARGUMENTS...: exports, reads the pre-roll from the
# probes' log, renders the input behind that much silence and compares from there. A change time
# is given in session frames as --change ID=VALUE@fFRAMES and handed to the renderer in seconds,
# shifted by the pre-roll.
export_and_compare() {
  local what=$1 out=$2 format preroll arg args=()
  shift 2
  ardour_export "$out"
  if [ "$EXPORT_RC" -ne 0 ] || [ ! -s "$out" ]; then
    fail "$what: $(export_failed "$out")"
    return
  fi
  format=$("${WAVTOOL[@]}" stats "$out" | awk '{ for (i = 1; i < NF; i++) if ($i == "format") print $(i + 1) }')
  # the first sound is SOUND_AT - START frames into the export
  if ! python3 "$HOSTS_DIR/probelog.py" "$out.probe.log" --lead $((SOUND_AT - START)) >"$out.preroll"; then
    fail "$what: pre-roll counted by the probes ($(cat "$out.preroll"))"
    return
  fi
  preroll=$(awk '{ print $2 }' "$out.preroll")
  for arg in "$@"; do
    if [[ $arg =~ ^(.*)@f([0-9]+)$ ]]; then
      arg="${BASH_REMATCH[1]}@$(awk -v f="${BASH_REMATCH[2]}" -v s="$START" -v p="$preroll" -v r="$RATE" 'BEGIN { printf "%.15g", (f - s + p) / r }')"
    fi
    args+=("$arg")
  done
  "${WAVTOOL[@]}" pad "$WORK/in.wav" "$out.in.wav" --lead "$preroll"
  "$RENDER" --quiet --tail 0 "${args[@]}" "$out.in.wav" "$out.render.wav"
  if [ "$format" = float32 ] && "${WAVTOOL[@]}" compare "$out" "$out.render.wav" --offset-b "$preroll" >"$out.txt"; then
    pass "$what equals velmor-render ${args[*]} after $preroll frames of silence (export $format; $(cat "$out.preroll"); $(cat "$out.txt")$EXPORT_NOTE)"
  else
    fail "$what equals velmor-render ${args[*]} after $preroll frames of silence (export $format; $(cat "$out.preroll"); $(cat "$out.txt")$EXPORT_NOTE)"
  fi
}
export_and_compare "export with Feedback 80" "$WORK/export-80.wav" --set delayFeedbackId=80

# 5: Feedback automated 80 -> 20 at 0.5 s, a step on the lane; the renderer gets the change at the
# frame Ardour gives for the step.
CHANGE_AT=$((RATE / 2))
cat >"$WORK/automate.lua" <<LUA
dofile ("$WORK/common.lua")
assert (open ("$SESSION", "$NAME"))
local c = velmor_controls (velmor_of ("Velmor"))
automate_step ("velmor", c.delayFeedbackId, 80, 20, $CHANGE_AT)
save_and_close ()
LUA
event_frame() { awk -v t="$2" '$1 == "EVENT" && $2 == t && $4 + 0 == 20 { print $3 }' "$1"; }
if ! run_lua automate || [ -z "$(event_frame "$WORK/automate.out" velmor)" ]; then
  fail "Feedback automation lane written ($(grep -m1 '^Error' "$WORK/automate.out"))"
else
  at=$(event_frame "$WORK/automate.out" velmor)
  export_and_compare "export with Feedback automated 80 -> 20 at frame $at" "$WORK/export-auto.wav" \
    --set delayFeedbackId=80 --change "delayFeedbackId=20@f$at"
fi

# 6: where the automation event lands in Ardour's cycle. A marking probe after Velmor (in front of
# the second pass-through probe) gets the same step on its own control; its left output is the
# value it was given, its right output marks the start of each run() with the run's length. What
# Ardour did is read from the probes' log of this export: the cycles (the first pass-through
# probe's runs), the marking probe's runs and values in each, and the timeline frame of each cycle
# (where the first pass-through probe heard the take's first sound, at SOUND_AT). Then 6b: the
# export has to hold exactly what the log says the probe wrote.
cat >"$WORK/probe.lua" <<LUA
dofile ("$WORK/common.lua")
assert (open ("$SESSION", "$NAME"))
local t = Session:route_by_name ("Velmor")
local p = ARDOUR.LuaAPI.new_plugin (Session, "urn:velmor-test:probe", ARDOUR.PluginType.LV2, "")
assert (not p:isnil (), "probe not found")
local _, last = velmor_of ("Velmor", "urn:velmor-test:probe-thru")
t:add_processor_by_index (p, last + 2, nil, true)
local a = p:to_automatable ()
automate_step ("probe", a:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, 0), false), 80, 20, $CHANGE_AT)
save_and_close ()
LUA
if ! run_lua probe || [ -z "$(event_frame "$WORK/probe.out" probe)" ]; then
  fail "probe placed and automated ($(grep -m1 '^Error' "$WORK/probe.out" || tail -1 "$WORK/probe.out"))"
  finish
fi
at=$(event_frame "$WORK/probe.out" probe)
start=$(awk '$1 == "START" { print $2 }' "$WORK/probe.out")
ardour_export "$WORK/probe.wav"
if [ "$EXPORT_RC" -ne 0 ] || [ ! -s "$WORK/probe.wav" ]; then
  fail "probe session exported: $(export_failed "$WORK/probe.wav")"
  finish
fi
split=(python3 "$HOSTS_DIR/probelog.py" "$WORK/probe.wav.probe.log" --lead "$SOUND_AT" --split "80:20@$at")
if "${split[@]}" >"$WORK/probe.txt"; then
  pass "Ardour splits its cycle at the automation event at frame $at ($(cat "$WORK/probe.txt")$EXPORT_NOTE)"
else
  fail "Ardour splits its cycle at the automation event at frame $at ($(cat "$WORK/probe.txt")$EXPORT_NOTE)"
fi
if "${split[@]}" --export "$WORK/probe.wav" --start "$start" >"$WORK/probe-export.txt"; then
  pass "the export holds what the probe wrote in each run ($(cat "$WORK/probe-export.txt"))"
else
  fail "the export holds what the probe wrote in each run ($(cat "$WORK/probe-export.txt")$EXPORT_NOTE)"
fi


# 7: the bypass, switched as a user clicks the plug-in's LED in the mixer strip (ProcessorEntry's
# led_clicked calls the insert's enable (), as Lua's does). For a plug-in with an lv2:enabled port,
# Ardour 7.3 keeps the insert active and sets that port (PluginInsert::enable, with the port that
# LV2Plugin::designated_bypass_port finds); without one it deactivates the insert, which then copies
# its input to its output: a hard switch. The sound tells which it was. A session of its own: two
# tracks playing a steady tone (a sine left, a cosine right) through Velmor, Clean on the first and
# the default flavour (Wide) on the second, each between two pass-through probes that tap every
# frame Velmor is given and gives. The transport rolls in real time; 1 s into the tone both are
# switched off, 1 s later on again, and the taps are checked against velmor-render of what Velmor
# was given (bypasscheck.py). A switch reaches the plug-in at the start of a cycle: the frames a
# switch can have landed on lie between the transport just before the call and a cycle after it,
# and the taps' frames are matched to the timeline by the tone's first sound.
BYPASS_SESSION="$WORK/bypass-session"
BYPASS_TRACKS=(Clean Wide)
cat >"$WORK/bypass-create.lua" <<LUA
dofile ("$WORK/common.lua")
open ()
assert (create_session ("$BYPASS_SESSION", "$NAME", $RATE))
local tracks = {}
for _, name in ipairs ({ $(printf '"%s", ' "${BYPASS_TRACKS[@]}") }) do tracks[#tracks + 1] = new_stereo_track (name) end
-- long enough that the tone still sounds when the switches come late on a busy machine
record_takes (tracks, 8)
-- probe, Velmor, probe: each added before the fader (index -1), so after the one added before it
-- (an index of 0 has put the first probe behind Velmor, now and then)
for _, t in ipairs (tracks) do
  for _, uri in ipairs ({ "urn:velmor-test:probe-thru", "$VELMOR_URI", "urn:velmor-test:probe-thru" }) do
    local p = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
    assert (not p:isnil (), uri .. " not found")
    assert (t:add_processor_by_index (p, -1, nil, true) == 0, uri .. " not added")
  end
  local names = {}
  for i = 0, 3 do local p = t:nth_plugin (i); if not p:isnil () then names[#names + 1] = p:to_insert ():plugin (0):unique_id () end end
  assert (table.concat (names, " ") == "urn:velmor-test:probe-thru $VELMOR_URI urn:velmor-test:probe-thru",
    "the plug-ins on " .. t:name () .. " are " .. table.concat (names, ", "))
  if t:name () == "Clean" then velmor_controls (velmor_of ("Clean")).delayFlavorId:set_value (0, PBD.GroupControlDisposition.NoGroup) end
end
wait_cycles (2)
save_and_close ()
LUA
if ! run_lua bypass-create || ! takes_alike "$WORK/bypass-create.out"; then
  fail "a session with Velmor on two tracks for the bypass ($(grep -m1 '^Error' "$WORK/bypass-create.out" || grep '^TAKE' "$WORK/bypass-create.out" | tr '\n' ';'))"
  finish
fi
"${WAVTOOL[@]}" sine "$WORK/tone.wav" --frames "$(take_frames "$WORK/bypass-create.out")" --lead "$LEAD"
fill_takes "$WORK/bypass-create.out" "$WORK/tone.wav"
TONE_AT=$(($(take_at "$WORK/bypass-create.out") + LEAD))

# The insert's enable () (false, then true) on each track in turn; "SWITCH TRACK off|on FROM TO
# ENABLED ACTIVE PORT": the frames it can have landed on, what Ardour says of the insert after it
# and the value of the control on Velmor's enabled port.
enabled_port=$(control_port_index enabled || echo -1)
cat >"$WORK/bypass-roll.lua" <<LUA
dofile ("$WORK/common.lua")
assert (open ("$BYPASS_SESSION", "$NAME"))
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
assert (wait_for (120, function () return Session:transport_sample () == 0 and not Session:transport_rolling () end), "the transport never went to the start")
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
assert (wait_for (120, function () return Session:transport_rolling () end), "the transport never rolled")
local function switch (on, at)
  assert (wait_for (300, function () return Session:transport_sample () >= at end), "the transport never reached frame " .. at)
  for _, name in ipairs ({ $(printf '"%s", ' "${BYPASS_TRACKS[@]}") }) do
    local p = velmor_of (name)
    local from = Session:transport_sample ()
    p:to_insert ():enable (on)
    local to = Session:transport_sample () + Session:get_block_size ()
    local port = p:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, $enabled_port), false)
    print ("SWITCH", name, on and "on" or "off", from, to, tostring (p:to_insert ():enabled ()), tostring (p:active ()),
      port:isnil () and "none" or string.format ("%g", port:get_value ()))
  end
  return Session:transport_sample ()
end
local off = switch (false, $TONE_AT + $RATE)
local on = switch (true, off + $RATE)
-- on until the first repeat of what plays after the switch on has come round, and some more
assert (wait_for (300, function () return Session:transport_sample () >= on + $RATE end), "the transport stopped short")
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
assert (wait_for (120, function () return not Session:transport_rolling () end), "the transport never stopped")
close_session ()
print ("DONE")
LUA
export VELMOR_PROBE_TAP_IN_ORDER="$WORK/bypass-tap"
bypass_rolled=0
run_lua bypass-roll || bypass_rolled=$?
unset VELMOR_PROBE_TAP_IN_ORDER
if [ "$bypass_rolled" -ne 0 ]; then
  fail "the tracks roll while their inserts are switched off and on ($(grep -m1 '^Error' "$WORK/bypass-roll.out" || tail -1 "$WORK/bypass-roll.out"))"
  finish
fi
bracket() { # bracket TRACK off|on: the frames that switch can have landed on, as FROM:TO
  awk -v t="$1" -v s="$2" '$1 == "SWITCH" && $2 == t && $3 == s { print $4 ":" $5 }' "$WORK/bypass-roll.out"
}
# The taps in the order Ardour made the probes: along each track, track by track.
for i in "${!BYPASS_TRACKS[@]}"; do
  track=${BYPASS_TRACKS[$i]}
  dry="$WORK/bypass-tap.$((2 * i + 1)).f32" out="$WORK/bypass-tap.$((2 * i + 2)).f32"
  states=$(awk -v t="$track" '$1 == "SWITCH" && $2 == t { printf "%s%s: enabled() %s, active() %s, enabled port %s", n++ ? "; " : "", $3, $6, $7, $8 }' "$WORK/bypass-roll.out")
  echo "  $track, what Ardour said after each switch: $states"
  if [ ! -s "$dry" ] || [ ! -s "$out" ] || [ -z "$(bracket "$track" off)" ] || [ -z "$(bracket "$track" on)" ]; then
    fail "$track: the probes tapped Velmor's sound and the switches were made ($(ls "$WORK"/bypass-tap.* 2>/dev/null | tr '\n' ' '); $states)"
    continue
  fi
  "${WAVTOOL[@]}" fromraw "$dry" "$dry.wav"
  "${WAVTOOL[@]}" fromraw "$out" "$out.wav"
  flavour=()
  [ "$track" = Clean ] && flavour=(--set delayFlavorId=0)
  "$RENDER" --quiet --tail 0 "${flavour[@]}" "$dry.wav" "$dry.render.wav"
  python3 "$HOSTS_DIR/bypasscheck.py" "$dry.wav" "$out.wav" "$dry.render.wav" --sound-at "$TONE_AT" \
    --off "$(bracket "$track" off)" --on "$(bracket "$track" on)" >"$WORK/bypass-$track.txt" 2>&1 || true
  while IFS= read -r line; do
    case $line in
      "ok "*) pass "bypass in Ardour, $track: ${line#ok }" ;;
      *) fail "bypass in Ardour, $track: ${line#bad }" ;;
    esac
  done <"$WORK/bypass-$track.txt"
  [ -s "$WORK/bypass-$track.txt" ] || fail "bypass in Ardour, $track: bypasscheck.py said nothing"
done

finish
