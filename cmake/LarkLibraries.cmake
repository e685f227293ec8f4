# lark_write_if_changed(FILE TEXT)
# Writes TEXT to FILE unless FILE already holds exactly that text: a file
# rewritten at every configure would re-link everything that depends on it.
function(lark_write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} current)
    if(current STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# lark_shared_library(NAME SOURCES...)
# A shared library named NAME.so (no "lib" prefix) in LARK_LIB_DIR, hidden
# symbols by default, its own references bound to itself: several of the
# suite's libraries export the same names. Every exported symbol carries the
# version NAME_1, so a library linked against another binds its imports to
# that library even when an earlier one in the global scope (the runtime an
# application links) exports the same names.
function(lark_shared_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  string(TOUPPER "${name}_1" version_node)
  set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${name}.version)
  lark_write_if_changed(${version_script} "${version_node} { global: *; };\n")
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined
    -Wl,--version-script=${version_script})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${version_script})
  target_link_libraries(${name} PRIVATE lark_headers)
endfunction()
