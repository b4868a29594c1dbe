# The Windows resources of the programs, compiled by the toolchain's
# resource compiler (MinGW-w64: windres, set in cmake/mingw-w64.cmake):
#  - a manifest that sets the process code page to UTF-8 and lets paths
#    go beyond MAX_PATH (with long paths enabled in Windows 10 and newer);
#  - a version resource (Properties > Details in Explorer) with the CMake
#    project version, as --version prints it.
enable_language(RC)

set(zelt_patch "${PROJECT_VERSION_PATCH}")
if(zelt_patch STREQUAL "")
  set(zelt_patch 0)
endif()
set(ZELT_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${zelt_patch},0")
set(ZELT_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${zelt_patch}.0")

set(zelt_description_zeltlist "Lists a unit-script image as an editable script source")
set(zelt_description_zeltmake "Assembles a unit-script source into an image")
set(zelt_description_zeltdiff "Tells what differs between two unit scripts")
set(zelt_description_zeltmerge "Merges two changes of a unit script by what they do")
set(zelt_resource_dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
foreach(program IN LISTS ZELT_PROGRAMS)
  set(ZELT_PROGRAM ${program})
  set(ZELT_PROGRAM_DESCRIPTION "${zelt_description_${program}}")
  set(ZELT_MANIFEST ${zelt_resource_dir}/${program}.manifest)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/zelt.manifest.in ${ZELT_MANIFEST} @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/zelt.rc.in ${zelt_resource_dir}/${program}.rc @ONLY)
  set_source_files_properties(${zelt_resource_dir}/${program}.rc PROPERTIES OBJECT_DEPENDS ${ZELT_MANIFEST})
  target_sources(${program} PRIVATE ${zelt_resource_dir}/${program}.rc)
  if(MSVC)
    # The manifest is the resource's; the linker is not to add its own.
    target_link_options(${program} PRIVATE /MANIFEST:NO)
  endif()
endforeach()
