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

# First start: the scan. Wait for Velmor's entry in the plug-in registry.
start_audacity
registry="$CFG/pluginregistry.cfg"
# The scan is over when Velmor is registered as valid (a first pass lists it as found, Valid=0;
# the scanning child validates it) and no scanning child has been seen for a few seconds
# (a second start with plug-ins left unscanned would scan again, in a child that takes the pipes).
quiet=0
for _ in $(seq 240); do
  if awk -v p="Path=$VELMOR_URI" '$0 == p { on = 1 } on && /^\[/ { on = 0 } on && /^Valid=1/ { v = 1 } END { exit !v }' "$registry" 2>/dev/null \
      && ! pgrep -P "$AUDACITY_PID" >/dev/null; then
    quiet=$((quiet + 1))
    [ "$quiet" -ge 6 ] && break
  else
    quiet=0
  fi
  sleep 0.5
done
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
for _ in $(seq 120); do [ -p "$TO" ] && [ -p "$FROM" ] && break; sleep 0.5; done
# The pipes open early in the start-up; a command sent before the main window is up gets end of
# file for an answer.
for _ in $(seq 120); do xdotool search --onlyvisible --name '^Audacity$' >/dev/null 2>&1 && break; sleep 0.5; done
sleep 2
# what the screen shows when the commands start, for a failure to be looked at (KEEP_WORK=1)
import -window root "$WORK/second-start.png" 2>/dev/null || true
if pgrep -P "$AUDACITY_PID" >/dev/null; then
  echo "note: Audacity scans again in a child process on the second start; its pipes will not answer"
fi
if [ ! -p "$TO" ]; then
  fail "Audacity opens its scripting pipe"
  finish
fi
exec 3>"$TO" 4<"$FROM"
command() { # command TEXT: sends one command, prints its answer, fails unless it finished OK
  local line answer=""
  echo "$1" >&3
  # An answer is the command's output, if any, then "BatchCommand finished: ..." and an empty
  # line; a command without output answers with an empty line first, so that one is no end.
  while IFS= read -r -t 120 line <&4; do
    answer+="$line"$'\n'
    if [[ $line == "BatchCommand finished:"* ]]; then
      IFS= read -r -t 5 line <&4 || true
      break
    fi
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
