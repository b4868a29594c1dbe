# Builds the page with the web preset, as `cmake --workflow --preset web`
# does, from the native build's tests: configures build/web when it is not
# configured yet, then builds it, which brings a stale page up to date.
#
#   cmake -DSOURCE_DIR=... -P build_site.cmake

# What a failed build most often comes from: code that GCC and Clang take
# but the older C++ library of Debian's emscripten does not.
set(hint "Debian's emscripten brings an older C++ library than the native compilers: it has no <memory_resource> and "
         "no std::make_unique_for_overwrite, and makes a std::span only from a pointer and a size or from two "
         "pointers, not from two iterators.")

if(NOT EXISTS ${SOURCE_DIR}/build/web/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset web WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --preset web failed (${result})")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build --preset web WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --build --preset web failed (${result}). ${hint}")
endif()
