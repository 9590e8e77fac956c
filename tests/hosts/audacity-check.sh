#!/usr/bin/env bash
# Velmor in Audacity 3.2 (Debian's audacity package), on a private X server, driven through its
# scripting module mod-script-pipe. Not for CI (two Audacity starts, about a minute).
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
velmor_valid() { awk -v p="Path=$VELMOR_URI" '$0 == p { on = 1 } on && /^\[/ { on = 0 } on && /^Valid=1/ { v = 1 } END { exit !v }' "$registry" 2>/dev/null; }
scan_over() { main_window_shows && ! pgrep -P "$AUDACITY_PID" >/dev/null && velmor_valid; }
wait_until 600 scan_over || echo "note: the scan was not seen to end (main window: $(main_window_shows && echo shown || echo none), scanning children: $(pgrep -c -P "$AUDACITY_PID" || true))"
stop_audacity
entry=$(awk -v p="Path=$VELMOR_URI" '$0 == p { on = 1 } on && /^\[/ { on = 0 } on' "$registry" 2>/dev/null | tr '\n' ' ')
if echo "$entry" | grep -q 'Enabled=1' && echo "$entry" | grep -q 'Valid=1'; then
  pass "Audacity's scan accepts Velmor ($(echo "$entry" | grep -o 'Enabled=[01] Valid=[01]'))"
else
  fail "Audacity's scan accepts Velmor (registry: ${entry:-no entry})"
  finish
fi

# Second start: the commands. The first one, ended by a signal, left its empty project behind as
# an autosave; Audacity would offer to recover it in a dialog that holds up the commands.
rm -rf "$WORK/audacity-tmp"/*
rm -f "$TO" "$FROM"
start_audacity
# The pipes are made early in the start-up, but a command sent before the main window is up is
# never answered; one sent after it is, at once. So: the pipes, the main window, then a command
# that does nothing until one is answered, each try in a process of its own with a deadline (a try
# that gets no answer ends, and Audacity opens its end of the pipes anew for the next).
pipes_made() { [ -p "$TO" ] && [ -p "$FROM" ]; }
pipe_answers() {
  timeout 30 bash -c 'exec 3>"$1" 4<"$2"; echo "Message: Text=ready" >&3
    while IFS= read -r line <&4; do [[ $line == "BatchCommand finished: OK"* ]] && exit 0; done; exit 1' _ "$TO" "$FROM" \
    >/dev/null 2>&1
}
ready=1
if wait_until 300 pipes_made && wait_until 300 main_window_shows && wait_until 300 pipe_answers; then ready=0; fi
# what the screen shows when the commands start, for a failure to be looked at (KEEP_WORK=1)
import -window root "$WORK/second-start.png" 2>/dev/null || true
if pgrep -P "$AUDACITY_PID" >/dev/null; then
  echo "note: Audacity scans again in a child process on the second start; its pipes will not answer"
fi
if [ "$ready" -ne 0 ]; then
  fail "Audacity answers on its scripting pipe (pipes: $(pipes_made && echo made || echo none), main window: $(main_window_shows && echo shown || echo none))"
  finish
fi
exec 3>"$TO" 4<"$FROM"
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

"${WAVTOOL[@]}" gen "$WORK/in.wav" --seconds 1 --lead 4096 --bits 32f
if command "SetPreference: Name=/FileFormats/ExportFormat_SF1_Type/WAV_10000 Value=6" \
    && command "Import2: Filename=$WORK/in.wav" && command "SelectAll:" && command "Velmor:" \
    && command "Export2: Filename=$WORK/audacity.wav NumChannels=2"; then
  pass "Velmor applied to a track and the track exported through the pipe"
else
  fail "Velmor applied to a track and the track exported through the pipe (last answer: $(grep -v '^$' "$WORK/commands.log" | tail -2 | tr '\n' ' ' | grep . || echo 'none, the answer pipe was at its end'))"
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

finish
