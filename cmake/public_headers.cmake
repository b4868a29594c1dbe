# zelt_public_headers(TARGET HEADER...): the headers of a library that
# other targets may include, and no others. Each gets a header of the same
# name in a folder of the build that includes it from the source folder;
# that folder is the library's public include directory, and the source
# folder stays private to the library. A public header still includes the
# library's own headers beside it, and a unit test that reaches a
# library's inner parts names its source folder itself.
function(zelt_public_headers target)
  set(public ${CMAKE_CURRENT_BINARY_DIR}/public)
  foreach(header IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "zelt_public_headers: ${target} has no header ${header}")
    endif()
    file(CONFIGURE OUTPUT ${public}/${header}
         CONTENT "// The public header of ${target}; edit it in its source folder.\n#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"\n"
         @ONLY)
  endforeach()
  target_include_directories(${target} PUBLIC ${public} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
