#!/usr/bin/env bash
# Velmor in Audacity 3.2 (Debian's audacity package), on a private X server, driven through its
# scripting module mod-script-pipe. Not for CI (three Audacity starts, about a minute).
#
#   audacity-check.sh BUNDLE.lv2 VELMOR_RENDER
#
# Checks: Audacity's plug-in scan accepts Velmor (its registry marks it valid and enabled); the
# effect ("Velmor:" on the pipe), applied at its default settings to an imported generated stereo
# 48 kHz 32-bit float WAV, changes the track as a delay does; the track exported as 32-bit float WAV
# equals velmor-render at default settings bit for bit.
#
# Why bit-exact is the right bar: Audacity imports the file at its own rate (the project takes the
# first file's 48 kHz, so nothing is resampled), keeps 32-bit float samples, makes a fresh instance
# for the effect and runs it on the selection alone (no pre-roll, no transport, so no tempo: the
# default 120 bpm, as in the renderer without --bpm), in blocks of its own size, which the
# processor's output does not depend on. The export is 32-bit float at the project rate, set through
# the preference /FileFormats/ExportFormat_SF1_Type/WAV_10000 = 6 (libsndfile's float encoding for
# the WAV header 0x10000), so nothing is dithered or quantised.
#
# The version-2 build too (Velmor.so, VELMOR_VST2_LIBRARY or the VST folder beside the bundle's in
# the build tree; skipped when there is none): applied to an impulse in a 48 kHz project, its first
# repeat (where the output first departs from the impulse by 1e-4) comes where velmor-render's does
# at 48 kHz, 18781 frames on at the defaults, and the whole export equals velmor-render's. Audacity
# 3.2.4 gives a version-2 plug-in its rate while the plug-in is switched on, which the framework's
# wrapper as it came applied only at the next switch-on: the plug-in then ran as at 44.1 kHz and the
# first repeat came 17256 frames on (measured here on a build without the mend in
# cmake/VelmorFrameworkFixes.cmake). Both builds are named Velmor, and the pipe's
# "Velmor:" takes the first enabled one, the LV2 build; for the third start the LV2 family is
# switched off in the preferences (/LV2/Enable, as Preferences > Effects does), so that the
# command reaches the version-2 build.
#
# What it takes to drive Audacity 3.2.4 headless (each of these broke an earlier attempt):
#   - It is started from a folder with no "lv2" subfolder: Audacity adds the relative path "lv2" to
#     its LV2 search path, and lilv 0.24 crashes (SIGSEGV in lilv_world_load_bundle) on the relative
#     bundle URI. The scratch folder has one, so Audacity runs in $HOME.
#   - Its temporary folder is a private one, emptied before the second start: the default
#     (/var/tmp/audacity-$USER) keeps the autosaves of every earlier run (a run ended by a signal
#     leaves one), and their recovery dialog blocks the scripting commands, as
#     the "How to get help" window does unless ShowSplashScreen is 0 and the preferences carry a
#     PrefsVersion (without one, Audacity starts from its defaults).
#   - mod-script-pipe is enabled by its path, file date and status 1 under [Module*]. The scan of
#     new plug-ins runs in a child process (audacity --host), which opens the pipes anew and leaves
#     the parent's server waiting on a deleted pipe. So Audacity is started once to scan and quit,
#     then once more to take commands. The pipes' names are fixed (/tmp/audacity_script_pipe.{to,
#     from}.UID), so two runs of this script at once would clash.
set -euo pipefail
source "$(dirname "$0")/common.sh"

TO=/tmp/audacity_script_pipe.to.$(id -u)
FROM=/tmp/audacity_script_pipe.from.$(id -u)
trap 'rm -f "$TO" "$FROM"; cleanup' EXIT
CFG="$XDG_CONFIG_HOME/audacity"
# Audacity asks before loading a module it has not seen; the module's path and file date in its
# configuration count as seen, and 1 means enabled.
MODULE=/usr/lib/audacity/modules/mod-script-pipe.so
mkdir -p "$CFG"
mkdir -p "$WORK/audacity-tmp"
cat >"$CFG/audacity.cfg" <<CFG
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[Directories]
TempDir=$WORK/audacity-tmp
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$MODULE
[ModuleDateTime]
mod-script-pipe=$(date -r "$MODULE" +%Y-%m-%dT%H:%M:%S)
[GUI]
ShowSplashScreen=0
[Update]
DefaultUpdatesChecking=0
UpdateNoticeShown=1
CFG

start_xvfb

# The version-2 build in Audacity's search path for it (~/.vst), to be scanned with the LV2 build.
VST2=${VELMOR_VST2_LIBRARY:-$(dirname "$BUNDLE")/../VST/Velmor.so}
if [ -f "$VST2" ]; then
  mkdir -p "$HOME/.vst"
  cp "$VST2" "$HOME/.vst/Velmor.so"
  VST2="$HOME/.vst/Velmor.so"
else
  VST2=""
fi

start_audacity() {
  (cd "$HOME" && exec audacity) >>"$WORK/audacity.log" 2>&1 &
  AUDACITY_PID=$!
  CLEANUP_PIDS+=("$AUDACITY_PID")
}
stop_audacity() {
  kill "$AUDACITY_PID" 2>/dev/null || true
  wait "$AUDACITY_PID" 2>/dev/null || true
}

# The main window, once it shows: Audacity opens it when its start-up, the plug-in scan included,
# is over.
main_window_shows() { xdotool search --onlyvisible --name '^Audacity$' >/dev/null 2>&1; }

# First start: the scan. A first pass lists the new plug-ins as found (Valid=0), then a child
# process (audacity --host) validates them behind a "Searching for plugins" window, and only then
# does the main window open. The scan is over when the main window shows, no scanning child runs
# and the registry holds Velmor as valid (a second start with plug-ins left unscanned would scan
# again, in a child that takes the pipes).
start_audacity
registry="$CFG/pluginregistry.cfg"
# registry_entry PATH: the registry's lines for the plug-in at PATH (the LV2 build's URI, the
# version-2 build's file, which the registry follows with ";0", the plug-in's place in the file),
# on one line
registry_entry() {
  awk -v p="Path=$1" '$0 == p || index($0, p ";") == 1 { on = 1; print; next } on && /^\[/ { on = 0 } on' "$registry" 2>/dev/null | tr '\n' ' '
}
valid() { registry_entry "$1" | grep -q 'Valid=1'; }
scan_over() { main_window_shows && ! pgrep -P "$AUDACITY_PID" >/dev/null && valid "$VELMOR_URI" && { [ -z "$VST2" ] || valid "$VST2"; }; }
wait_until 600 scan_over || echo "note: the scan was not seen to end (main window: $(main_window_shows && echo shown || echo none), scanning children: $(pgrep -c -P "$AUDACITY_PID" || true))"
stop_audacity
accepted() { # accepted WHAT PATH: PASS or FAIL for the registry's entry of the plug-in at PATH
  local entry
  entry=$(registry_entry "$2")
  if echo "$entry" | grep -q 'Enabled=1' && echo "$entry" | grep -q 'Valid=1'; then
    pass "Audacity's scan accepts $1 ($(echo "$entry" | grep -o 'Enabled=[01] Valid=[01]'))"
  else
    fail "Audacity's scan accepts $1 (registry: ${entry:-no entry})"
    return 1
  fi
}
accepted Velmor "$VELMOR_URI" || finish

# A start for commands: the first one, ended by a signal, left its empty project behind as an
# autosave; Audacity would offer to recover it in a dialog that holds up the commands. The pipes
# are made early in the start-up, but a command sent before the main window is up is never
# answered; one sent after it is, at once. So: the pipes, the main window, then a command that does
# nothing until one is answered, each try in a process of its own with a deadline (a try that gets
# no answer ends, and Audacity opens its end of the pipes anew for the next). Then the pipes are
# ours on descriptors 3 and 4.
pipes_made() { [ -p "$TO" ] && [ -p "$FROM" ]; }
pipe_answers() {
  timeout 30 bash -c 'exec 3>"$1" 4<"$2"; echo "Message: Text=ready" >&3
    while IFS= read -r line <&4; do [[ $line == "BatchCommand finished: OK"* ]] && exit 0; done; exit 1' _ "$TO" "$FROM" \
    >/dev/null 2>&1
}
start_for_commands() { # start_for_commands NAME: a FAIL and status 1 when the pipes never answer
  local ready=1
  rm -rf "$WORK/audacity-tmp"/*
  rm -f "$TO" "$FROM"
  start_audacity
  if wait_until 300 pipes_made && wait_until 300 main_window_shows && wait_until 300 pipe_answers; then ready=0; fi
  # what the screen shows when the commands start, for a failure to be looked at (KEEP_WORK=1)
  import -window root "$WORK/$1-start.png" 2>/dev/null || true
  if pgrep -P "$AUDACITY_PID" >/dev/null; then
    echo "note: Audacity scans again in a child process on the $1 start; its pipes will not answer"
  fi
  if [ "$ready" -ne 0 ]; then
    fail "Audacity answers on its scripting pipe, $1 start (pipes: $(pipes_made && echo made || echo none), main window: $(main_window_shows && echo shown || echo none))"
    return 1
  fi
  exec 3>"$TO" 4<"$FROM"
}
command() { # command TEXT: sends one command, prints its answer, fails unless it finished OK
  local line answer=""
  echo "$1" >&3
  # An answer is the command's output, if any, then "BatchCommand finished: ..." and an empty
  # line; a command without output answers with an empty line first, so an empty line is no end.
  # The empty line closing one answer is read with the next. (The deadline is for a hung Audacity:
  # an answer takes a second, on a busy machine seconds.)
  while IFS= read -r -t 300 line <&4; do
    answer+="$line"$'\n'
    [[ $line == "BatchCommand finished:"* ]] && break
  done
  printf '%s' "$answer" >>"$WORK/commands.log"
  grep -q 'BatchCommand finished: OK' <<<"$answer"
}
# apply_and_export IN.wav OUT.wav: IN imported, Velmor applied at its defaults, the track exported
apply_and_export() {
  command "SetPreference: Name=/FileFormats/ExportFormat_SF1_Type/WAV_10000 Value=6" \
    && command "Import2: Filename=$1" && command "SelectAll:" && command "Velmor:" \
    && command "Export2: Filename=$2 NumChannels=2"
}
last_answer() { grep -v '^$' "$WORK/commands.log" | tail -2 | tr '\n' ' ' | grep . || echo 'none, the answer pipe was at its end'; }

# Second start: the LV2 build.
start_for_commands second || finish
"${WAVTOOL[@]}" gen "$WORK/in.wav" --seconds 1 --lead 4096 --bits 32f
if apply_and_export "$WORK/in.wav" "$WORK/audacity.wav"; then
  pass "Velmor applied to a track and the track exported through the pipe"
else
  fail "Velmor applied to a track and the track exported through the pipe (last answer: $(last_answer))"
  finish
fi
exec 3>&- 4<&-
stop_audacity

stats=$("${WAVTOOL[@]}" stats "$WORK/audacity.wav" --against "$WORK/in.wav")
if awk '{ for (i = 1; i < NF; i++) if ($i == "diff_rms") exit !($(i + 1) > 1e-4) }' <<<"$stats"; then
  pass "the output differs from the input as a delay makes it ($stats)"
else
  fail "the output differs from the input as a delay makes it ($stats)"
fi

"$RENDER" --quiet --tail 0 "$WORK/in.wav" "$WORK/render.wav"
format=$("${WAVTOOL[@]}" stats "$WORK/audacity.wav" | awk '{ for (i = 1; i < NF; i++) if ($i == "format") print $(i + 1) }')
if [ "$format" = float32 ] && "${WAVTOOL[@]}" compare "$WORK/audacity.wav" "$WORK/render.wav" >"$WORK/compare.txt"; then
  pass "the export equals velmor-render at default settings bit for bit (export $format; $(cat "$WORK/compare.txt"))"
else
  fail "the export equals velmor-render at default settings bit for bit (export $format; $(cat "$WORK/compare.txt" 2>/dev/null))"
fi

# Third start: the version-2 build, on an impulse in a 48 kHz project. The first repeat is where
# the output first departs from the input (the impulse passes dry), in Audacity's export and in
# velmor-render's output for the same file.
if [ -z "$VST2" ]; then
  echo "SKIP: the version-2 build in Audacity (no Velmor.so beside the bundle; VELMOR_VST2_LIBRARY names one)"
  finish
fi
accepted "the version-2 build" "$VST2" || finish
printf '[LV2]\nEnable=0\n' >>"$CFG/audacity.cfg"
IMPULSE_AT=4096
"${WAVTOOL[@]}" impulse "$WORK/impulse.wav" --frames 48000 --at "$IMPULSE_AT"
start_for_commands third || finish
if apply_and_export "$WORK/impulse.wav" "$WORK/audacity-vst2.wav"; then
  pass "the version-2 build applied to an impulse in a 48 kHz project and the track exported"
else
  fail "the version-2 build applied to an impulse in a 48 kHz project and the track exported (last answer: $(last_answer))"
  finish
fi
exec 3>&- 4<&-
stop_audacity
# first_repeat OUT.wav: frames from the impulse to where OUT first departs from it, on either channel
first_repeat() {
  "${WAVTOOL[@]}" stats "$1" --against "$WORK/impulse.wav" \
    | awk -v at="$IMPULSE_AT" '{ for (i = 1; i < NF; i++) if ($i == "first_difference") { split($(i + 1), f, ","); m = -1
        for (c in f) if (f[c] >= 0 && (m < 0 || f[c] < m)) m = f[c]; if (m >= 0) print m - at } }'
}
"$RENDER" --quiet --tail 0 "$WORK/impulse.wav" "$WORK/impulse-render.wav"
heard=$(first_repeat "$WORK/audacity-vst2.wav")
expected=$(first_repeat "$WORK/impulse-render.wav")
rate=$("${WAVTOOL[@]}" stats "$WORK/audacity-vst2.wav" | awk '{ for (i = 1; i < NF; i++) if ($i == "rate") print $(i + 1) }')
if [ -n "$heard" ] && [ "$heard" = "$expected" ] && [ "$rate" = 48000 ]; then
  pass "the version-2 build's first repeat in Audacity comes $heard frames after the impulse, as velmor-render's at 48 kHz ($expected)"
else
  fail "the version-2 build's first repeat in Audacity comes ${heard:-never} frames after the impulse, velmor-render's at 48 kHz $expected (export at ${rate:-?} Hz)"
fi
if "${WAVTOOL[@]}" compare "$WORK/audacity-vst2.wav" "$WORK/impulse-render.wav" >"$WORK/compare-vst2.txt"; then
  pass "the version-2 build's export equals velmor-render bit for bit ($(cat "$WORK/compare-vst2.txt"))"
else
  fail "the version-2 build's export equals velmor-render bit for bit ($(cat "$WORK/compare-vst2.txt"))"
fi

finish
