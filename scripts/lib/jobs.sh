# Sourced by the scripts that run work in parallel. lark_jobs DEFAULT sets
# `jobs` to LARK_JOBS (a whole number above 0) or, when it is unset or
# empty, to DEFAULT; any other value ends the script with one line naming
# the variable.
lark_jobs() {
  jobs=${LARK_JOBS:-$1}
  if ! [[ "$jobs" =~ ^[0-9]+$ ]] || [ "$(( 10#$jobs ))" -eq 0 ] 2>/dev/null; then
    echo "scripts/$(basename "$0"): LARK_JOBS must be a whole number above 0, not '$LARK_JOBS'" >&2
    exit 2
  fi
}
