# The version of the host package that cmake/cross-nlohmann_json exposes: same major version and
# not older than asked for.
file(STRINGS /usr/include/nlohmann/detail/abi_macros.hpp _nj_lines
     REGEX "#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) ")
set(_nj_parts "")
foreach(_part MAJOR MINOR PATCH)
  string(REGEX MATCH "NLOHMANN_JSON_VERSION_${_part} ([0-9]+)" _m "${_nj_lines}")
  list(APPEND _nj_parts ${CMAKE_MATCH_1})
endforeach()
list(GET _nj_parts 0 _nj_major)
list(JOIN _nj_parts "." PACKAGE_VERSION)
set(PACKAGE_VERSION_COMPATIBLE FALSE)
if(_nj_major EQUAL PACKAGE_FIND_VERSION_MAJOR AND NOT PACKAGE_VERSION VERSION_LESS PACKAGE_FIND_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
if(PACKAGE_VERSION VERSION_EQUAL PACKAGE_FIND_VERSION)
  set(PACKAGE_VERSION_EXACT TRUE)
endif()
