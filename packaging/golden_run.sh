# Sourced by the package checks: one run of an installed korvante on a bundled
# example, compared with the example's golden outputs.
#
#   run_example_against_golden EXAMPLE_DIR WORK_DIR PROGRAM...
#
# Copies the example's inputs into WORK_DIR (made anew), runs PROGRAM there
# and compares RESULTS.DAT and, where the example has one, KORVANTE.LOG. Calls
# the caller's `fail` on any difference.
run_example_against_golden() {
  local example=$1 work=$2
  shift 2
  local name
  name=$(basename "$example")
  mkdir "$work"
  cp "$example/DATA.DAT" "$example/NODI.DAT" "$work/"
  (cd "$work" && "$@") || fail "korvante failed on the example $name"
  cmp "$work/RESULTS.DAT" "$example/RESULTS.DAT" || fail "RESULTS.DAT of $name differs from its golden output"
  if [ -f "$example/KORVANTE.LOG" ]; then
    cmp "$work/KORVANTE.LOG" "$example/KORVANTE.LOG" || fail "KORVANTE.LOG of $name differs from its golden output"
  fi
}
