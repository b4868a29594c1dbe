# The programs of the Linux tarball and of the linux-x64 VS Code extension
# run on any x86-64 Linux, however old its C library: they are linked
# statically, glibc included, and need no loader. Each is a twin of a
# program of ZELT_PROGRAMS, linked from that program's own objects and
# libraries with -static, so nothing is compiled twice; the twins land in
# bin/static under the programs' names. The Debian package keeps the
# programs on Debian's shared C library, as Debian's policy asks.
foreach(program IN LISTS ZELT_PROGRAMS)
  get_target_property(libraries ${program} LINK_LIBRARIES)
  add_executable(${program}_static $<TARGET_OBJECTS:${program}>)
  target_link_libraries(${program}_static PRIVATE ${libraries})
  target_link_options(${program}_static PRIVATE -static)
  set_target_properties(${program}_static PROPERTIES OUTPUT_NAME ${program}
                                                     RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/static)
endforeach()
