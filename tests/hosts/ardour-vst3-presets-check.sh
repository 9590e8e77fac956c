#!/usr/bin/env bash
# Velmor's factory presets in Ardour 7 (Debian's ardour package, 7.3) as a VST3 host, headless:
# Ardour's Lua session tool (ardour7-lua) on the Dummy audio backend. About ten seconds.
#
#   ardour-vst3-presets-check.sh BUNDLE.lv2 VELMOR_RENDER
#
# The VST3 bundle and its preset files are taken from beside the LV2 bundle in the build's
# artefacts (VST3/Velmor.vst3 and VST3-presets/Tamrik/Velmor), or from VELMOR_VST3_BUNDLE and
# VELMOR_VST3_PRESETS. Both are copied where Ardour looks for a user's: ~/.vst3 and
# ~/.vst3/presets/Tamrik/Velmor in the private HOME.
#
# Checks:
#   1. Ardour lists the five flavours as Velmor's presets;
#   2. each of them loads: load_preset returns (a load that never returns is a FAIL when the
#      timeout ends it), and then reports success;
#   3. after each load Ardour reads the preset's flavour from the plug-in (normalised: flavour k of
#      five is k/4); they are loaded in turn from the instance's default (Wide), so each load moves it.
# KEEP_WORK=1 keeps the scratch folder.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ARTEFACTS=$(dirname "$BUNDLE")/..
VST3=$(realpath "${VELMOR_VST3_BUNDLE:-$ARTEFACTS/VST3/Velmor.vst3}" 2>/dev/null || true)
PRESETS=$(realpath "${VELMOR_VST3_PRESETS:-$ARTEFACTS/VST3-presets/Tamrik/Velmor}" 2>/dev/null || true)
FLAVOURS=("Clean" "Wide" "Long tail" "Psy delay" "Dub")
if [ ! -d "$VST3" ] || [ ! -f "$PRESETS/Dub.vstpreset" ]; then
  fail "the VST3 bundle and its presets are built (${VST3:-no VST3 bundle}, ${PRESETS:-no presets})"
  finish
fi
mkdir -p "$HOME/.vst3/presets/Tamrik/Velmor"
# The build's time stamps are kept: Ardour takes its scan cache, whose time has whole seconds only,
# as out of date when the bundle looks newer.
cp -r --preserve=timestamps "$VST3" "$HOME/.vst3/Velmor.vst3"
cp "$PRESETS"/*.vstpreset "$HOME/.vst3/presets/Tamrik/Velmor/"

# ardour7-lua finds VST3 plug-ins through Ardour's scan cache only; the scanner Ardour itself runs
# writes it.
if ! LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f \
    "$HOME/.vst3/Velmor.vst3" >"$WORK/scan.log" 2>&1; then
  fail "Ardour's VST3 scanner takes Velmor ($(tail -1 "$WORK/scan.log"))"
  finish
fi

# One load per process, so that a load that hangs costs only its own timeout and the others still run.
cat >"$WORK/common.lua" <<LUA
function velmor ()
  AudioEngine:set_backend ("None (Dummy)", "", "")
  assert (create_session ("$WORK/session", "velmor", 48000))
  local t = Session:new_audio_track (2, 2, nil, 1, "Velmor", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
  local p = ARDOUR.LuaAPI.new_plugin (Session, "Velmor", ARDOUR.PluginType.VST3, "")
  assert (not p:isnil (), "Velmor not found")
  t:add_processor_by_index (p, 0, nil, true)
  return p, p:to_insert ():plugin (0)
end
function flavour (p)
  local a = p:to_automatable ()
  for param in a:all_automatable_params ():iter () do
    local ac = a:automation_control (param, false)
    if ac:name () == "Flavor" then return ac:get_value () end
  end
end
-- The preset loaded, then its flavour as Ardour reads it: the plug-in tells Ardour about its new
-- values once the load has returned, so Ardour is given up to 20 s to show the one expected.
function load (p, plug, name, expected)
  local preset = plug:preset_by_label (name)
  assert (preset, "no preset " .. name)
  local loaded = plug:load_preset (preset)
  for _ = 1, 200 do
    if math.abs (flavour (p) - expected) < 1e-5 then break end
    ARDOUR.LuaAPI.usleep (100000)
  end
  return loaded, flavour (p)
end
LUA

run_lua() { # run_lua NAME LUA: output in $WORK/NAME.out; fails unless the script reaches DONE
  printf 'dofile ("%s/common.lua")\n%s\nclose_session ()\nprint ("DONE")\n' "$WORK" "$2" >"$WORK/$1.lua"
  rm -rf "$WORK/session"
  local rc=0
  (cd "$WORK" && timeout 60 ardour7-lua "$WORK/$1.lua") >"$WORK/$1.out" 2>&1 || rc=$?
  if [ $rc -eq 124 ]; then
    echo "ardour7-lua did not return within 60 s: $(grep -E '^(LOAD|FLAVOUR)' "$WORK/$1.out" | tail -1)"
    return 1
  fi
  if grep -q '^Error:' "$WORK/$1.out" || ! grep -q '^DONE' "$WORK/$1.out"; then
    echo "ardour7-lua did not finish: $(grep -m1 '^Error:' "$WORK/$1.out" || tail -1 "$WORK/$1.out")"
    return 1
  fi
}

if msg=$(run_lua list 'local p, plug = velmor ()
for r in plug:get_info ():get_presets (false):iter () do print ("PRESET " .. r.label) end'); then
  listed=$(sed -n 's/^PRESET //p' "$WORK/list.out" | sort | paste -sd, -)
  want=$(printf '%s\n' "${FLAVOURS[@]}" | sort | paste -sd, -)
  if [ "$listed" = "$want" ]; then
    pass "Ardour lists the five presets ($listed)"
  else
    fail "Ardour lists the five presets: it lists '${listed}'"
  fi
else
  fail "Ardour lists the five presets: $msg"
fi

for k in "${!FLAVOURS[@]}"; do
  name=${FLAVOURS[$k]}
  lua="local p, plug = velmor ()
local names = { \"Clean\", \"Wide\", \"Long tail\", \"Psy delay\" }
for i = 1, $k do load (p, plug, names[i], (i - 1) / 4) end
print (string.format ('LOADING from %.6g', flavour (p)))
local loaded, value = load (p, plug, \"$name\", $k / 4)
print ('LOAD', loaded)
print (string.format ('FLAVOUR %.6g', value))"
  tag=load$k
  if ! msg=$(run_lua "$tag" "$lua"); then
    fail "'$name' loads in Ardour: $msg"
    continue
  fi
  if ! grep -q '^LOAD[[:space:]]*true' "$WORK/$tag.out"; then
    fail "'$name' loads in Ardour: load_preset says $(grep '^LOAD' "$WORK/$tag.out" | cut -f2)"
    continue
  fi
  got=$(awk '$1 == "FLAVOUR" { print $2 }' "$WORK/$tag.out")
  from=$(awk '$1 == "LOADING" { print $NF }' "$WORK/$tag.out")
  if awk -v g="$got" -v k="$k" 'BEGIN { exit !(g != "" && (g - k / 4) ^ 2 < 1e-10) }'; then
    pass "'$name' loads in Ardour, which then reads Flavor $got (from $from)"
  else
    fail "'$name' loads in Ardour, which then reads Flavor ${got:-nothing}, not $(awk -v k="$k" 'BEGIN { print k / 4 }') (from $from)"
  fi
done

finish
