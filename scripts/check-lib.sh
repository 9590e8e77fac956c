# Sourced by the package checks after they have made their scratch folder ($scratch): the FAILED
# lines they count, the headings of their steps, and test programs run quietly.

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
step() { printf '\n== %s\n' "$*"; }
# Runs a test program quietly; on failure shows its output.
run_quietly() {
  local name=$1
  shift
  if "$@" >"$scratch/$name.log" 2>&1; then
    echo "$name: $(grep -E '^\[  PASSED  \]' "$scratch/$name.log" || tail -n 1 "$scratch/$name.log")"
  else
    cat "$scratch/$name.log"
    fail "$name"
  fi
}
