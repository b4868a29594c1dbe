# Each Windows program carries its manifest and its version resource:
# windres, which compiled them, reads them back from the linked .exe.
foreach(program IN LISTS ZELT_PROGRAMS)
  add_test(NAME windows.resources.${program}
           COMMAND ${CMAKE_COMMAND} -DWINDRES=${CMAKE_RC_COMPILER} -DPROGRAM=$<TARGET_FILE:${program}>
                   -DNAME=${program} -DVERSION=${PROJECT_VERSION}
                   -P ${CMAKE_CURRENT_LIST_DIR}/check_windows_resources.cmake)
endforeach()
