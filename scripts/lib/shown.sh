# Sourced by the scripts. lark_shown VALUE prints VALUE as a one-line
# message quotes it: every byte outside printable ASCII as \xNN and at most
# 100 characters, then "...", so a value of any length or content makes a
# short line (as the programs quote what they echo).
lark_shown() {
  local LC_ALL=C value=$1 shown='' c i
  for ((i = 0; i < ${#value}; i++)); do
    c=${value:i:1}
    if [[ "$c" == [[:print:]] ]]; then
      c=$c
    else
      printf -v c '\\x%02X' "'$c"
    fi
    if [ $((${#shown} + ${#c})) -gt 100 ]; then
      shown+=...
      break
    fi
    shown+=$c
  done
  printf '%s' "$shown"
}
