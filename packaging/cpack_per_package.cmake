# cpack includes this file before each package it makes, after
# CPackConfig.cmake or CPackSourceConfig.cmake, with CPACK_GENERATOR set to
# that package's generator alone.
if(CPACK_GENERATOR STREQUAL "TGZ" AND DEFINED CPACK_ZELT_TARBALL_PROGRAMS)
  # The Linux tarball: the statically linked programs, which run on any
  # Linux of the processor, beside the rest of the installed tree.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_ZELT_BINARY_DIR};zelt;Unspecified;/"
                                   "${CPACK_ZELT_BINARY_DIR};zelt;${CPACK_ZELT_TARBALL_PROGRAMS};/")
elseif(CPACK_GENERATOR STREQUAL "DEB")
  # The Debian package: the programs on Debian's shared C library.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_ZELT_BINARY_DIR};zelt;Unspecified;/"
                                   "${CPACK_ZELT_BINARY_DIR};zelt;programs;/")
endif()
