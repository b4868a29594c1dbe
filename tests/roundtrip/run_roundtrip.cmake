# Runs one round trip between zeltlist and zeltmake in a scratch folder.
# Every program call must succeed and write nothing to standard error (so
# zeltmake finds the global events at their places); a successful zeltmake
# prints nothing.
#
# Variables (-D):
#   MODE            list_make: list the image, assemble the listing, and
#                     expect the original bytes back
#                   make_list_make: assemble the source, list the image,
#                     assemble the listing, list again, and expect both
#                     images and both listings to be identical
#                   make: assemble the source and expect EXPECTED_IMAGE
#                   list_append_make: list the image, append APPEND to the
#                     listing, assemble it, and expect the image's bytes
#                     followed by those of TAIL_HEX, and EXPECTED_STDERR
#                     on the standard error of zeltmake
#   ZELTLIST, ZELTMAKE  the programs; EMULATOR runs them (optional)
#   HEX2BIN         the fixture tool, run through EMULATOR as well
#   WORK_DIR        scratch folder of this case, emptied first
#   IMAGE           the image to start from (list_make, list_append_make),
#                   or
#   IMAGE_HEX       an image description to start from (list_make)
#   SOURCE          the source to start from (make_list_make, make)
#   EXPECTED_IMAGE  the image the source must give (make)
#   APPEND          a file whose text is appended to the listing, and
#   TAIL_HEX        a description of the bytes it adds (list_append_make)
#   EXPECTED_STDERR what zeltmake writes to standard error (list_append_make)
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../golden/compare_bytes.cmake)

# The programs run inside WORK_DIR on plain file names, so a Windows build
# under Wine sees the same names as a native one. Standard error goes to
# <stdout_name>.err, which must stay empty unless ALLOW_STDERR is set.
function(run_program stdout_name)
  execute_process(COMMAND ${EMULATOR} ${ARGN}
                  WORKING_DIRECTORY ${WORK_DIR}
                  INPUT_FILE ${CMAKE_CURRENT_LIST_FILE}
                  OUTPUT_FILE ${WORK_DIR}/${stdout_name}
                  ERROR_FILE ${WORK_DIR}/${stdout_name}.err
                  RESULT_VARIABLE exit_code)
  list(JOIN ARGN " " call)
  file(READ ${WORK_DIR}/${stdout_name}.err said_on_stderr)
  if(NOT exit_code STREQUAL "0")
    file(READ ${WORK_DIR}/${stdout_name} said)
    string(LENGTH "${said}" length)
    if(length GREATER 2000)
      math(EXPR from "${length} - 2000")
      string(SUBSTRING "${said}" ${from} 2000 said)
    endif()
    fail("${call} ended with ${exit_code}; its output ends with:\n${said}\nand its standard error says:\n${said_on_stderr}")
  endif()
  if(NOT ALLOW_STDERR AND NOT said_on_stderr STREQUAL "")
    fail("${call} wrote to standard error:\n${said_on_stderr}")
  endif()
endfunction()

function(list_image image listing)
  run_program(${listing} ${ZELTLIST} ${image})
endfunction()

function(make_image source image)
  run_program(${image}.out ${ZELTMAKE} ${source} ${image})
  file(READ ${WORK_DIR}/${image}.out said)
  if(NOT said STREQUAL "")
    fail("zeltmake ${source} ${image} succeeded but printed:\n${said}")
  endif()
  if(NOT EXISTS ${WORK_DIR}/${image})
    fail("zeltmake ${source} ${image} succeeded but wrote no image")
  endif()
endfunction()

# Fails with the first differing byte and the bytes around it.
function(expect_same what expected actual)
  compare_bytes("${what}: ${actual} against ${expected}" ${WORK_DIR}/${expected} ${WORK_DIR}/${actual})
endfunction()

function(copy_in file name)
  if(NOT EXISTS ${file})
    fail("missing input ${file}")
  endif()
  file(COPY_FILE ${file} ${WORK_DIR}/${name})
endfunction()

# Joins files of WORK_DIR byte for byte into another.
function(join_files result)
  list(TRANSFORM ARGN PREPEND ${WORK_DIR}/)
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${ARGN} OUTPUT_FILE ${WORK_DIR}/${result} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("cannot join ${ARGN}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "list_make")
  if(IMAGE)
    copy_in(${IMAGE} original.img)
  elseif(IMAGE_HEX)
    execute_process(COMMAND ${EMULATOR} ${HEX2BIN} ${IMAGE_HEX} ${WORK_DIR}/original.img
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      fail("bad image description ${IMAGE_HEX}: ${err}")
    endif()
  else()
    fail("list_make needs IMAGE or IMAGE_HEX")
  endif()
  list_image(original.img listing.src)
  make_image(listing.src rebuilt.img)
  expect_same("listing assembled back" original.img rebuilt.img)
elseif(MODE STREQUAL "make_list_make")
  copy_in(${SOURCE} source.src)
  make_image(source.src first.img)
  list_image(first.img first.src)
  make_image(first.src second.img)
  list_image(second.img second.src)
  expect_same("image of the listing" first.img second.img)
  expect_same("listing of the image of the listing" first.src second.src)
elseif(MODE STREQUAL "make")
  copy_in(${SOURCE} source.src)
  copy_in(${EXPECTED_IMAGE} expected.img)
  make_image(source.src made.img)
  expect_same("image of the source" expected.img made.img)
elseif(MODE STREQUAL "list_append_make")
  copy_in(${IMAGE} original.img)
  copy_in(${APPEND} appended.src)
  copy_in(${EXPECTED_STDERR} expected.err)
  list_image(original.img listing.src)
  join_files(edited.src listing.src appended.src)
  execute_process(COMMAND ${EMULATOR} ${HEX2BIN} ${TAIL_HEX} ${WORK_DIR}/tail.img
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("bad image description ${TAIL_HEX}: ${err}")
  endif()
  join_files(expected.img original.img tail.img)
  set(ALLOW_STDERR ON)
  make_image(edited.src edited.img)
  expect_same("standard error of zeltmake" expected.err edited.img.out.err)
  expect_same("image of the edited listing" expected.img edited.img)
else()
  fail("unknown MODE '${MODE}'")
endif()
