# lark_shared_library(NAME SOURCES...)
# A shared library named NAME.so (no "lib" prefix) in LARK_LIB_DIR, hidden
# symbols by default, its own references bound to itself: several of the
# suite's libraries export the same names.
function(lark_shared_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  target_link_libraries(${name} PRIVATE lark_headers)
endfunction()
