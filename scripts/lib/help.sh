# Sourced by the scripts. lark_help_asked ARGS... is true when any argument
# is --help or -h: the script then prints its usage and does nothing else,
# wherever the word stands (scripts/build asan --help).
lark_help_asked() {
  local arg
  for arg in "$@"; do
    case "$arg" in --help | -h) return 0 ;; esac
  done
  return 1
}
