# cpack includes this file before each package it makes, after
# CPackConfig.cmake or CPackSourceConfig.cmake, with CPACK_GENERATOR set to
# that package's generator alone.
#
# The source package reads the same variables as the others, but its
# file name is its own.
if(CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  # The files git tracks, copied by a script, in place of the whole tree.
  set(CPACK_INSTALLED_DIRECTORIES "")
  set(CPACK_INSTALL_SCRIPTS "${CPACK_ZELT_SOURCE_DIR}/packaging/install_tracked_files.cmake")
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  # The Linux tarball: the statically linked programs, which run on any
  # Linux of the processor, beside the rest of the installed tree.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_ZELT_BINARY_DIR};zelt;Unspecified;/"
                                   "${CPACK_ZELT_BINARY_DIR};zelt;${CPACK_ZELT_TARBALL_PROGRAMS};/")
elseif(CPACK_GENERATOR STREQUAL "DEB")
  # The Debian package: the programs on Debian's shared C library.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_ZELT_BINARY_DIR};zelt;Unspecified;/"
                                   "${CPACK_ZELT_BINARY_DIR};zelt;programs;/")
endif()
