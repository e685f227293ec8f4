# Sourced by scripts/build and scripts/demo. One build of a build tree at a
# time: two builds writing one tree at once break each other (the archiver
# copying a library the other is writing). lark_build_lock ROOT TYPE takes
# the tree's lock, ROOT/build/TYPE.lock (beside the tree, so that a tree
# made anew keeps it), on file descriptor 9, saying so in one line while
# another build holds it; it is held until the script ends or closes 9. A
# script holding it runs scripts/build with LARK_BUILD_LOCK_HELD=TYPE,
# which then takes it no second time.
lark_build_lock() {
  local root=$1 type=$2
  [ "${LARK_BUILD_LOCK_HELD:-}" = "$type" ] && return 0
  mkdir -p "$root/build"
  exec 9>"$root/build/$type.lock"
  if ! flock -n 9; then
    echo "scripts/$(basename "$0"): waiting for another build of build/$type to end ..." >&2
    flock 9
  fi
}
