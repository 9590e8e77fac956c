#!/usr/bin/env bash
# Runs every host script in this folder against one bundle and prints one line per host.
#
#   run-all.sh BUNDLE.lv2 VELMOR_RENDER
#
# Each script's own PASS/FAIL lines go to a log beside the summary (HOSTS_LOG_DIR, default a
# temporary folder); the exit status is non-zero when any host failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 2 ]; then
  echo "usage: $(basename "$0") BUNDLE.lv2 VELMOR_RENDER" >&2
  exit 2
fi
logs=${HOSTS_LOG_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/velmor-hosts-logs.XXXXXX")}
mkdir -p "$logs"
status=0
for script in lv2file-matches-render ardour-check audacity-check qtractor-check jalv-check standalone-jack-check ardour-vst3-presets-check; do
  [ -x "$here/$script.sh" ] || continue
  "$here/$script.sh" "$1" "$2" >"$logs/$script.log" 2>&1
  rc=$?
  counts="$(grep -c '^PASS' "$logs/$script.log") passed, $(grep -c '^FAIL' "$logs/$script.log") failed, $(grep -c '^SKIP' "$logs/$script.log") skipped"
  if [ $rc -eq 0 ]; then
    printf '%-24s ok      %s\n' "$script" "$counts"
  else
    printf '%-24s FAILED  %s; first failure: %s\n' "$script" "$counts" "$(grep -m1 '^FAIL' "$logs/$script.log" | cut -c7-160)"
    status=1
  fi
done
echo "logs in $logs"
exit $status
