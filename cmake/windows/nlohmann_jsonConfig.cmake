# nlohmann-json for the cross-builds (Windows, and the other Linux hosts):
# the header-only library of the build machine (Debian's nlohmann-json3-dev),
# its headers alone staged in the build tree, so that no other header of the
# build machine's /usr/include comes into a cross compile.
set(_ZIRIVEZ_JSON_HEADERS /usr/include/nlohmann)
if(NOT EXISTS ${_ZIRIVEZ_JSON_HEADERS}/json.hpp)
  set(nlohmann_json_FOUND FALSE)
  return()
endif()
file(COPY ${_ZIRIVEZ_JSON_HEADERS} DESTINATION ${CMAKE_BINARY_DIR}/json-include)
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/json-include)
endif()
