# nlohmann-json, from Debian's nlohmann-json3-dev, as the target
# nlohmann_json::nlohmann_json. The library is headers only, the same for
# every target system, but a cross build must not search all of
# /usr/include, where the build machine's C library lies: it gets a copy
# of the one folder of those headers in the build tree instead.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3 REQUIRED)
  return()
endif()
find_path(ZELT_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZELT_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp was not found (Debian, Ubuntu: sudo apt-get install nlohmann-json3-dev)")
endif()
file(COPY ${ZELT_JSON_INCLUDE}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/json-headers)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/json-headers)
