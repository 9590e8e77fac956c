# Sourced by the scripts that drive real windows on a private X server: waiting for what is on
# screen rather than for a fixed time, which no machine, fast or loaded, can be counted on to match.

# wait_for <seconds> <command...>: runs the command again and again until it succeeds; fails once
# the deadline has passed without.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# start_xvfb <folder> <width>x<height>x<depth>: an X server of this script's own, on a display no one
# else is using (-displayfd lets Xvfb pick one and say which once it is ready); sets DISPLAY and
# xvfb_pid. The folder holds the display number. The server keeps what its clients left (atoms,
# properties) when the last one disconnects.
start_xvfb() {
  rm -f "$1/display"
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp -noreset 3>"$1/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  if ! wait_for 60 test -s "$1/display"; then
    echo "$0: Xvfb did not start within 60 s" >&2
    return 1
  fi
  DISPLAY=":$(head -n 1 "$1/display")"
  export DISPLAY
}

# The grey-level standard deviation of a picture: near 0 for a flat, undrawn area.
grey_deviation() {
  convert "$1" -colorspace Gray -format '%[fx:standard_deviation]' info:
}

# capture_still <geometry> <file> [least deviation]: a picture of that part of the screen once two
# captures in a row agree (what a window shows is drawn by the time it holds still) and, when a
# least deviation is given, once it is not flat either (a window not yet painted holds still too).
# Fails after a minute without.
capture_still() {
  local last="$2.last.png" now="$2.now.png" deadline=$((SECONDS + 60))
  rm -f "$last"
  while [ "$SECONDS" -lt "$deadline" ]; do
    if import -window root -crop "$1" +repage "$now" 2>/dev/null; then
      if [ -f "$last" ] && [ "$(compare -metric AE "$now" "$last" null: 2>&1)" = 0 ] &&
        awk -v d="$(grey_deviation "$now")" -v least="${3:-0}" 'BEGIN { exit !(d >= least) }'; then
        mv "$now" "$2"
        rm -f "$last"
        return 0
      fi
      mv "$now" "$last"
    fi
    sleep 0.3
  done
  rm -f "$last" "$now"
  return 1
}
