# The install tests' way of checking: each failed check is named on stderr
# and counted, and the script's last line is `[ "$failures" -eq 0 ]`.
failures=0
check() {   # check DESCRIPTION COMMAND...
  if ! "${@:2}"; then
    echo "FAIL: $1" >&2
    failures=$((failures + 1))
  fi
}
