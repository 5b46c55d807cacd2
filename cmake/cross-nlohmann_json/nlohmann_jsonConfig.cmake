# nlohmann-json for the mingw-w64 cross-build: the host's header-only package, reached through a
# staging folder that holds only a link to /usr/include/nlohmann, so no other host header can be
# picked up by the Windows compiler.
set(_nlohmann_host_dir /usr/include/nlohmann)
if(NOT EXISTS ${_nlohmann_host_dir}/json.hpp)
  set(nlohmann_json_FOUND FALSE)
  set(nlohmann_json_NOT_FOUND_MESSAGE "${_nlohmann_host_dir}/json.hpp not found (install nlohmann-json3-dev)")
  return()
endif()
set(_nlohmann_stage ${CMAKE_BINARY_DIR}/host-include)
if(NOT EXISTS ${_nlohmann_stage}/nlohmann)
  file(MAKE_DIRECTORY ${_nlohmann_stage})
  file(CREATE_LINK ${_nlohmann_host_dir} ${_nlohmann_stage}/nlohmann SYMBOLIC)
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_nlohmann_stage})
endif()
set(nlohmann_json_FOUND TRUE)
