# Runs one golden case: prepares the input, runs the program, and compares
# its standard output, its exit code and (for the assembler) the image file
# byte for byte with what the case expects.
#
# Variables (-D):
#   PROGRAM         the program under test; EMULATOR runs it (optional)
#   HEX2BIN         the fixture tool that turns .hex descriptions into bytes,
#                   built like the programs and run through EMULATOR too
#   WORK_DIR        scratch folder of this case, emptied first
#   ARGS            argument words separated by "|"; @INPUT@, @SECOND@,
#                   @THIRD@ and @OUTPUT@ stand for the prepared inputs and
#                   the output file
#   INPUT_HEX       image description: the input is its bytes
#   INPUT_PARTS     files joined byte for byte into the input
#   SECOND_INPUT_HEX, SECOND_INPUT_PARTS  the same for a second input, for a
#                   program that reads two files
#   SECOND_INPUT_NAME  file name of the second input in WORK_DIR ("second")
#   THIRD_INPUT_HEX, THIRD_INPUT_PARTS, THIRD_INPUT_NAME  the same for a
#                   third input ("third"), for a program that reads three
#   EXPECT_FILE_PARTS  files joined byte for byte into what the file
#                   EXPECT_FILE_NAME (in WORK_DIR) must hold after the run
#   EXPECT_PARTS    files joined byte for byte into the expected stdout
#   EXIT            expected exit code
#   IMAGE_HEX       expected output file, as an image description
#   OLD_OUTPUT_HEX  a file placed at the output name before the run, which
#                   the run must leave byte for byte as it was
#   REPLACED_OUTPUT_HEX  a file placed at the output name before the run,
#                   which the run replaces
#   NO_OUTPUT       ON: the run must leave no file at the output name
#   INPUT_NAME      file name of the prepared input in WORK_DIR ("input")
#   OUTPUT_NAME     file name of the output file in WORK_DIR ("output.img")
#   STDOUT_TO       standard output goes to this file (such as /dev/full)
#                   instead of being captured, and EXPECT_PARTS is not used
#   CHECK_STDERR    ON: standard error is captured and compared with
#                   EXPECT_STDERR_PARTS, nothing at all when that is empty
#   EXPECT_STDERR_PARTS  files joined byte for byte into the expected
#                   standard error (implies CHECK_STDERR)
#   INPUT_KEPT      ON: the run must leave the input byte for byte as it was
#   PIPE_INPUT      ON: standard input is a pipe that carries the prepared
#                   input, as `cat input | program /dev/stdin` gives it
#   STALE_HEX       an image description written before the run to each
#                   file that STALE_NAMES lists (names in WORK_DIR, such as
#                   a stale temporary file beside the output); the run must
#                   leave each byte for byte as it was
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/compare_bytes.cmake)

function(join_files result)
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${ARGN} OUTPUT_FILE ${result} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("cannot join ${ARGN}")
  endif()
endfunction()

# Joins the files of a "|" list into one, or writes an empty file.
function(expected_file result parts)
  string(REPLACE "|" ";" parts "${parts}")
  if(parts)
    join_files(${result} ${parts})
  else()
    file(WRITE ${result} "")
  endif()
endfunction()

function(make_image description result)
  execute_process(COMMAND ${EMULATOR} ${HEX2BIN} ${description} ${result} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("bad image description ${description}: ${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
if(NOT INPUT_NAME)
  set(INPUT_NAME input)
endif()
if(NOT OUTPUT_NAME)
  set(OUTPUT_NAME output.img)
endif()
if(NOT SECOND_INPUT_NAME)
  set(SECOND_INPUT_NAME second)
endif()
if(NOT THIRD_INPUT_NAME)
  set(THIRD_INPUT_NAME third)
endif()
set(input ${WORK_DIR}/${INPUT_NAME})
set(third_input ${WORK_DIR}/${THIRD_INPUT_NAME})
set(second_input ${WORK_DIR}/${SECOND_INPUT_NAME})
set(output ${WORK_DIR}/${OUTPUT_NAME})

# An input from its image description or from its parts, where given.
function(prepare_input hex parts file)
  if(NOT hex STREQUAL "")
    make_image(${hex} ${file})
  elseif(NOT parts STREQUAL "")
    string(REPLACE "|" ";" parts "${parts}")
    join_files(${file} ${parts})
  endif()
endfunction()
prepare_input("${INPUT_HEX}" "${INPUT_PARTS}" ${input})
prepare_input("${SECOND_INPUT_HEX}" "${SECOND_INPUT_PARTS}" ${second_input})
prepare_input("${THIRD_INPUT_HEX}" "${THIRD_INPUT_PARTS}" ${third_input})

if(INPUT_KEPT)
  file(COPY_FILE ${input} ${WORK_DIR}/before-run.input)
endif()
if(DEFINED OLD_OUTPUT_HEX AND NOT OLD_OUTPUT_HEX STREQUAL "")
  make_image(${OLD_OUTPUT_HEX} ${output})
  file(COPY_FILE ${output} ${WORK_DIR}/old-output.img)
endif()
if(DEFINED REPLACED_OUTPUT_HEX AND NOT REPLACED_OUTPUT_HEX STREQUAL "")
  make_image(${REPLACED_OUTPUT_HEX} ${output})
endif()
string(REPLACE "|" ";" stale_names "${STALE_NAMES}")
foreach(name IN LISTS stale_names)
  make_image(${STALE_HEX} ${WORK_DIR}/${name})
  file(COPY_FILE ${WORK_DIR}/${name} ${WORK_DIR}/before-run.${name})
endforeach()

string(REPLACE "@INPUT@" "${input}" args "${ARGS}")
string(REPLACE "@SECOND@" "${second_input}" args "${args}")
string(REPLACE "@THIRD@" "${third_input}" args "${args}")
string(REPLACE "@OUTPUT@" "${output}" args "${args}")
string(REPLACE "@WORK@" "${WORK_DIR}" args "${args}")
string(REPLACE "|" ";" args "${args}")

set(redirections OUTPUT_FILE ${WORK_DIR}/actual.out)
if(STDOUT_TO)
  set(redirections OUTPUT_FILE ${STDOUT_TO})
endif()
if(EXPECT_STDERR_PARTS)
  set(CHECK_STDERR ON)
endif()
if(CHECK_STDERR)
  list(APPEND redirections ERROR_FILE ${WORK_DIR}/actual.err)
endif()
if(PIPE_INPUT)
  # The exit code is the program's, the last command's.
  set(run COMMAND ${CMAKE_COMMAND} -E cat ${input} COMMAND ${EMULATOR} ${PROGRAM} ${args})
else()
  set(run COMMAND ${EMULATOR} ${PROGRAM} ${args} INPUT_FILE ${CMAKE_CURRENT_LIST_FILE})
endif()
execute_process(${run}
                WORKING_DIRECTORY ${WORK_DIR}
                ${redirections}
                RESULT_VARIABLE exit_code)

if(NOT STDOUT_TO)
  expected_file(${WORK_DIR}/expected.out "${EXPECT_PARTS}")
  compare_bytes("standard output" ${WORK_DIR}/expected.out ${WORK_DIR}/actual.out)
endif()
if(CHECK_STDERR)
  expected_file(${WORK_DIR}/expected.err "${EXPECT_STDERR_PARTS}")
  compare_bytes("standard error" ${WORK_DIR}/expected.err ${WORK_DIR}/actual.err)
endif()

if(NOT exit_code STREQUAL "${EXIT}")
  fail("exit code ${exit_code}, expected ${EXIT}")
endif()

if(EXPECT_FILE_NAME)
  if(NOT EXISTS ${WORK_DIR}/${EXPECT_FILE_NAME})
    fail("the run wrote no file ${EXPECT_FILE_NAME}")
  endif()
  expected_file(${WORK_DIR}/expected.file "${EXPECT_FILE_PARTS}")
  compare_bytes("the file ${EXPECT_FILE_NAME}" ${WORK_DIR}/expected.file ${WORK_DIR}/${EXPECT_FILE_NAME})
endif()

if(DEFINED IMAGE_HEX AND NOT IMAGE_HEX STREQUAL "")
  if(NOT EXISTS ${output})
    fail("no output file was written")
  endif()
  make_image(${IMAGE_HEX} ${WORK_DIR}/expected.img)
  compare_bytes("output image" ${WORK_DIR}/expected.img ${output})
endif()
if(DEFINED OLD_OUTPUT_HEX AND NOT OLD_OUTPUT_HEX STREQUAL "")
  compare_bytes("the output file present before the run" ${WORK_DIR}/old-output.img ${output})
endif()
if(NO_OUTPUT AND EXISTS ${output})
  fail("an output file was left behind")
endif()
if(INPUT_KEPT)
  compare_bytes("the input" ${WORK_DIR}/before-run.input ${input})
endif()
foreach(name IN LISTS stale_names)
  if(NOT EXISTS ${WORK_DIR}/${name})
    fail("the file ${name} present before the run is gone")
  endif()
  compare_bytes("the file ${name} present before the run" ${WORK_DIR}/before-run.${name} ${WORK_DIR}/${name})
endforeach()

# No temporary file of the assembler may outlive the run; files planted
# before it are not the run's own.
file(GLOB leftovers LIST_DIRECTORIES true ${output}.tmp* ${WORK_DIR}/.zeltmake-*)
foreach(name IN LISTS stale_names)
  list(REMOVE_ITEM leftovers ${WORK_DIR}/${name})
endforeach()
if(leftovers)
  fail("temporary files left behind: ${leftovers}")
endif()
