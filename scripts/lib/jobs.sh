# Sourced by the scripts that run work in parallel. lark_jobs DEFAULT sets
# `jobs` to LARK_JOBS (a whole number from 1 to kLarkMaxJobs) or, when it is
# unset or empty, to DEFAULT; any other value ends the script with one line
# naming the variable.
source "$(dirname "${BASH_SOURCE[0]}")/shown.sh"
lark_max_jobs=4096
lark_jobs() {
  jobs=${LARK_JOBS:-$1}
  # At most as many digits as the cap has, so the shell's arithmetic never
  # wraps a long number round to a small one.
  if ! [[ "$jobs" =~ ^[0-9]{1,4}$ ]] || [ "$((10#$jobs))" -eq 0 ] || [ "$((10#$jobs))" -gt "$lark_max_jobs" ]; then
    echo "scripts/$(basename "$0"): LARK_JOBS must be a whole number from 1 to $lark_max_jobs, not '$(lark_shown "$LARK_JOBS")'" >&2
    exit 2
  fi
  jobs=$((10#$jobs))
}
