#!/usr/bin/env bash
# lv2file (Debian's command-line LV2 host) must produce, sample for sample, what velmor-render
# produces from the same file with the same settings: both run the same processor, so any difference
# is a fault of the LV2 plug-in (a control port not read, a value mapped differently, state lost
# between blocks).
#
#   lv2file-matches-render.sh BUNDLE.lv2 VELMOR_RENDER
#
# How lv2file drives a plug-in (lv2file 0.95): it sets input control ports by symbol with
# -p SYMBOL:VALUE (an unknown symbol is an error, "Port with symbol X does not exist"), runs fixed
# blocks of -b frames (default 512; the last block is padded to full length and the output cut to
# the input's length), writes the input file's sample format, and offers the plug-in no features at
# all, not even urid:map. A plug-in that requires a feature is therefore not instantiated ("Failed to
# instantiate plugin!"), and parameters that are not control ports cannot be set.
#
# Both sides use 32-bit float files, so nothing is lost to quantisation and the expected difference
# is exactly 0. velmor-render's output does not depend on its block size; the same size is given to
# both all the same.
set -euo pipefail
source "$(dirname "$0")/common.sh"

BLOCK=512
FEEDBACK=80

"${WAVTOOL[@]}" gen "$WORK/in.wav" --seconds 1 --bits 32f

# Why a bundle fails here, said once before the checks: a feature it requires, or no such control port.
required=$(lv2info "$VELMOR_URI" 2>/dev/null | awk '/Required Features:/ { on = 1 } /Optional Features:|Extension Data:|Port 0:/ { on = 0 } on { print $NF }' | tr '\n' ' ')
if [ -n "$required" ]; then
  echo "note: the plug-in requires features lv2file does not provide: $required"
fi
if ! control_port_index delayFeedbackId >/dev/null; then
  echo "note: the bundle has no input control port with symbol delayFeedbackId; lv2file can set only control ports"
fi

if lv2file --ignore-clipping -b "$BLOCK" -p "delayFeedbackId:$FEEDBACK" \
    -i "$WORK/in.wav" -o "$WORK/lv2file.wav" "$VELMOR_URI" >"$WORK/lv2file.log" 2>&1 \
    && [ -s "$WORK/lv2file.wav" ]; then
  pass "lv2file loads Velmor and processes the file with delayFeedbackId=$FEEDBACK"
else
  fail "lv2file loads Velmor and processes the file with delayFeedbackId=$FEEDBACK: $(grep -v '^Note:' "$WORK/lv2file.log" | tail -2 | tr '\n' ' ')"
  finish
fi

"$RENDER" --quiet --block "$BLOCK" --tail 0 --set "delayFeedbackId=$FEEDBACK" "$WORK/in.wav" "$WORK/render.wav"
if "${WAVTOOL[@]}" compare "$WORK/lv2file.wav" "$WORK/render.wav" >"$WORK/compare.txt"; then
  pass "lv2file output equals velmor-render's bit for bit ($(cat "$WORK/compare.txt"))"
else
  fail "lv2file output equals velmor-render's bit for bit ($(cat "$WORK/compare.txt"))"
fi

# The parameter has to reach the processor: with the default feedback the output must differ, or the
# comparison above would pass for a plug-in that ignores its control port.
"$RENDER" --quiet --block "$BLOCK" --tail 0 "$WORK/in.wav" "$WORK/render-default.wav"
if ! "${WAVTOOL[@]}" compare "$WORK/lv2file.wav" "$WORK/render-default.wav" >/dev/null; then
  pass "lv2file output differs from the default-feedback render (the control port is read)"
else
  fail "lv2file output differs from the default-feedback render (the control port is read)"
fi

finish
