# The files of the source package: every file that git tracks in the
# tree, as it is in the working tree, copied into the package's folder
# (CMAKE_INSTALL_PREFIX, which cpack sets to it). A file git tracks but the
# working tree has lost is left out; nothing git does not track gets in.
if(NOT CPACK_ZELT_GIT)
  message(FATAL_ERROR "The source package takes its files from git, which was not found when configuring.")
endif()
# core.quotePath=false keeps names with other than ASCII letters as they
# are. git still quotes a name with a control character, a quote or a
# backslash, and CMake's lists split at a semicolon: such names are
# refused below.
execute_process(COMMAND "${CPACK_ZELT_GIT}" -c core.quotePath=false ls-files
                WORKING_DIRECTORY "${CPACK_ZELT_SOURCE_DIR}"
                OUTPUT_VARIABLE tracked RESULT_VARIABLE failed ERROR_VARIABLE error)
if(failed)
  message(FATAL_ERROR "The source package takes its files from git: git ls-files in ${CPACK_ZELT_SOURCE_DIR} "
                      "failed (is it a git checkout?): ${error}")
endif()
if(tracked MATCHES "[^\n]*;[^\n]*")
  message(FATAL_ERROR "The source package cannot take the file ${CMAKE_MATCH_0}: rename it")
endif()
string(REPLACE "\n" ";" tracked "${tracked}")
foreach(file IN LISTS tracked)
  if(file STREQUAL "")
    continue()
  endif()
  if(file MATCHES "^\"")
    message(FATAL_ERROR "The source package cannot take the file ${file}: rename it")
  endif()
  set(from "${CPACK_ZELT_SOURCE_DIR}/${file}")
  if(NOT EXISTS "${from}" AND NOT IS_SYMLINK "${from}")
    continue()
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  file(COPY "${from}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${folder}")
endforeach()
