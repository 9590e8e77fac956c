#!/usr/bin/env bash
# GStreamer's lv2 element (gstreamer1.0-plugins-bad) as an outside host: it must register Velmor as
# one stereo audio filter, list its presets, and render a file, with parameters set as element
# properties, sample for sample as velmor-render renders it.
#
#   gstreamer-matches-render.sh BUNDLE.lv2 VELMOR_RENDER
#
# How the element reads a plug-in (GStreamer 1.22): it scans LV2_PATH when its registry is made, and
# makes a filter with one sink and one source pad only of a plug-in whose audio ports belong to port
# groups, pairing each group's ports into one interleaved stereo pad; a plug-in with loose audio
# ports is skipped with "is not a GstAudioFilter". The element is named after the plug-in's URI
# (tamrik-example-com-plugins-Velmor), its properties after the control ports' symbols, choices
# as enumerations by their labels. It offers no transport, so both sides render without a play head.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ELEMENT=tamrik-example-com-plugins-Velmor
# A registry of this run's own, made from the LV2_PATH common.sh sets (the bundle under test only).
export GST_REGISTRY="$WORK/gst-registry.bin"

if gst-inspect-1.0 "$ELEMENT" >"$WORK/inspect.txt" 2>&1; then
  pass "GStreamer registers Velmor as the element $ELEMENT"
else
  # A second scan, into a registry of its own, logs why the element skipped the plug-in.
  why=$(GST_REGISTRY="$WORK/gst-scan.bin" GST_DEBUG=lv2:4 GST_DEBUG_NO_COLOR=1 gst-inspect-1.0 lv2 2>&1 |
    grep -i velmor | sed 's/.*lv2_plugin_discover:<*[^ ]* *//' | tail -1)
  fail "GStreamer registers Velmor as the element $ELEMENT: ${why:-nothing about it in the scan}"
  finish
fi

# One sink and one source pad, each taking two channels.
pads=$(grep -cE "^  (SINK|SRC) template:" "$WORK/inspect.txt" || true)
check "the element has one sink and one source pad ($pads templates)" [ "$pads" = 2 ]
check "its pads carry two channels" grep -q "channels: 2" "$WORK/inspect.txt"

missing=""
for preset in Clean Wide "Long tail" "Psy delay" Dub; do
  grep -qx "  \"$preset\"" "$WORK/inspect.txt" || missing="$missing \"$preset\""
done
check "the five flavours are its presets${missing:+ (missing:$missing)}" [ -z "$missing" ]

"${WAVTOOL[@]}" gen "$WORK/in.wav" --seconds 1 --bits 32f
render_with_gstreamer() { # OUT PROPERTY=VALUE...
  local out=$1; shift
  gst-launch-1.0 -q filesrc location="$WORK/in.wav" ! wavparse ! audioconvert ! "$ELEMENT" "$@" \
    ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! filesink location="$out" >"$WORK/gst.log" 2>&1
}

if render_with_gstreamer "$WORK/gst.wav" delayFeedbackId=80 delayFlavorId=Dub delayPingPongId=true \
    && [ -s "$WORK/gst.wav" ]; then
  pass "gst-launch-1.0 renders the file through Velmor with Feedback 80, Dub and Ping-Pong"
else
  fail "gst-launch-1.0 renders the file through Velmor: $(tail -2 "$WORK/gst.log" | tr '\n' ' ')"
  finish
fi

"$RENDER" --quiet --tail 0 --set delayFeedbackId=80 --set delayFlavorId=Dub --set delayPingPongId=On \
  "$WORK/in.wav" "$WORK/render.wav"
if "${WAVTOOL[@]}" compare "$WORK/gst.wav" "$WORK/render.wav" >"$WORK/compare.txt"; then
  pass "GStreamer's output equals velmor-render's bit for bit ($(cat "$WORK/compare.txt"))"
else
  fail "GStreamer's output equals velmor-render's bit for bit ($(cat "$WORK/compare.txt"))"
fi

# The properties must reach the plug-in: the defaults sound otherwise, or the comparison above would
# pass for an element that drops them.
"$RENDER" --quiet --tail 0 "$WORK/in.wav" "$WORK/render-default.wav"
if ! "${WAVTOOL[@]}" compare "$WORK/gst.wav" "$WORK/render-default.wav" >/dev/null; then
  pass "GStreamer's output differs from the default settings' render (the properties are read)"
else
  fail "GStreamer's output differs from the default settings' render (the properties are read)"
fi

finish
