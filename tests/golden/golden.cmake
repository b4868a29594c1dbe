# Golden end-to-end cases: each runs a built program on a fixture and
# compares its exact output bytes, exit code and written image.
set(ZELT_GOLDEN_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZELT_GOLDEN_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/golden_generated)
file(MAKE_DIRECTORY ${ZELT_GOLDEN_GENERATED})

# Writes text into a generated file (a source, an image description, an
# expected output) and gives its name relative to the golden folder, the
# form that INPUT_HEX, INPUT_PARTS and EXPECT take.
function(zelt_generated_file result name text)
  file(WRITE ${ZELT_GOLDEN_GENERATED}/${name} "${text}")
  file(RELATIVE_PATH relative ${ZELT_GOLDEN_DIR} ${ZELT_GOLDEN_GENERATED}/${name})
  set(${result} ${relative} PARENT_SCOPE)
endfunction()

function(zelt_add_golden program name)
  cmake_parse_arguments(CASE "NO_OUTPUT;CHECK_STDERR;INPUT_KEPT;PIPE_INPUT"
                        "INPUT_HEX;EXIT;IMAGE_HEX;OLD_OUTPUT_HEX;REPLACED_OUTPUT_HEX;INPUT_NAME;OUTPUT_NAME;STDOUT_TO;STALE_HEX;SECOND_INPUT_HEX;SECOND_INPUT_NAME;THIRD_INPUT_HEX;THIRD_INPUT_NAME;EXPECT_FILE_NAME"
                        "ARGS;INPUT_PARTS;EXPECT;EXPECT_STDERR;STALE_NAMES;SECOND_INPUT_PARTS;THIRD_INPUT_PARTS;EXPECT_FILE" ${ARGN})
  if(NOT DEFINED CASE_EXIT)
    message(FATAL_ERROR "golden case ${name}: EXIT missing")
  endif()
  set(root ${ZELT_GOLDEN_DIR})
  set(input_hex "")
  if(CASE_INPUT_HEX)
    set(input_hex ${root}/${CASE_INPUT_HEX})
  endif()
  set(second_hex "")
  if(CASE_SECOND_INPUT_HEX)
    set(second_hex ${root}/${CASE_SECOND_INPUT_HEX})
  endif()
  set(third_hex "")
  if(CASE_THIRD_INPUT_HEX)
    set(third_hex ${root}/${CASE_THIRD_INPUT_HEX})
  endif()
  set(image_hex "")
  if(CASE_IMAGE_HEX)
    set(image_hex ${root}/${CASE_IMAGE_HEX})
  endif()
  set(old_hex "")
  if(CASE_OLD_OUTPUT_HEX)
    set(old_hex ${root}/${CASE_OLD_OUTPUT_HEX})
  endif()
  set(replaced_hex "")
  if(CASE_REPLACED_OUTPUT_HEX)
    set(replaced_hex ${root}/${CASE_REPLACED_OUTPUT_HEX})
  endif()
  set(stale_hex "")
  if(CASE_STALE_HEX)
    set(stale_hex ${root}/${CASE_STALE_HEX})
  endif()
  list(TRANSFORM CASE_INPUT_PARTS PREPEND ${root}/)
  list(TRANSFORM CASE_SECOND_INPUT_PARTS PREPEND ${root}/)
  list(TRANSFORM CASE_THIRD_INPUT_PARTS PREPEND ${root}/)
  list(TRANSFORM CASE_EXPECT_FILE PREPEND ${root}/)
  list(TRANSFORM CASE_EXPECT PREPEND ${root}/)
  list(TRANSFORM CASE_EXPECT_STDERR PREPEND ${root}/)
  list(JOIN CASE_INPUT_PARTS "|" input_parts)
  list(JOIN CASE_SECOND_INPUT_PARTS "|" second_parts)
  list(JOIN CASE_THIRD_INPUT_PARTS "|" third_parts)
  list(JOIN CASE_EXPECT_FILE "|" expect_file)
  list(JOIN CASE_EXPECT "|" expect)
  list(JOIN CASE_EXPECT_STDERR "|" expect_stderr)
  list(JOIN CASE_STALE_NAMES "|" stale_names)
  list(JOIN CASE_ARGS "|" args)
  add_test(NAME ${program}.${name}
           COMMAND ${CMAKE_COMMAND}
             -DPROGRAM=$<TARGET_FILE:${program}>
             -DEMULATOR=${ZELT_TEST_EMULATOR}
             -DHEX2BIN=$<TARGET_FILE:hex2bin>
             -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/golden/${program}/${name}
             -DARGS=${args}
             -DINPUT_HEX=${input_hex}
             -DINPUT_PARTS=${input_parts}
             -DSECOND_INPUT_HEX=${second_hex}
             -DSECOND_INPUT_PARTS=${second_parts}
             -DSECOND_INPUT_NAME=${CASE_SECOND_INPUT_NAME}
             -DTHIRD_INPUT_HEX=${third_hex}
             -DTHIRD_INPUT_PARTS=${third_parts}
             -DTHIRD_INPUT_NAME=${CASE_THIRD_INPUT_NAME}
             -DEXPECT_FILE_NAME=${CASE_EXPECT_FILE_NAME}
             -DEXPECT_FILE_PARTS=${expect_file}
             -DEXPECT_PARTS=${expect}
             -DEXIT=${CASE_EXIT}
             -DIMAGE_HEX=${image_hex}
             -DOLD_OUTPUT_HEX=${old_hex}
             -DREPLACED_OUTPUT_HEX=${replaced_hex}
             -DINPUT_NAME=${CASE_INPUT_NAME}
             -DOUTPUT_NAME=${CASE_OUTPUT_NAME}
             -DNO_OUTPUT=${CASE_NO_OUTPUT}
             -DINPUT_KEPT=${CASE_INPUT_KEPT}
             -DPIPE_INPUT=${CASE_PIPE_INPUT}
             -DSTDOUT_TO=${CASE_STDOUT_TO}
             -DCHECK_STDERR=${CASE_CHECK_STDERR}
             -DEXPECT_STDERR_PARTS=${expect_stderr}
             -DSTALE_HEX=${stale_hex}
             -DSTALE_NAMES=${stale_names}
             -P ${root}/run_case.cmake)
endfunction()

# zeltlist IMAGE: the default argument is the prepared input.
function(zelt_list_case name)
  cmake_parse_arguments(CASE "" "" "ARGS" ${ARGN})
  if(NOT CASE_ARGS)
    set(CASE_ARGS @INPUT@)
  endif()
  zelt_add_golden(zeltlist ${name} ARGS ${CASE_ARGS} ${CASE_UNPARSED_ARGUMENTS})
endfunction()

# zeltmake SOURCE OUTPUT: the default arguments are the prepared source and
# the output file of the case.
function(zelt_make_case name)
  cmake_parse_arguments(CASE "" "" "ARGS" ${ARGN})
  if(NOT CASE_ARGS)
    set(CASE_ARGS @INPUT@ @OUTPUT@)
  endif()
  zelt_add_golden(zeltmake ${name} ARGS ${CASE_ARGS} ${CASE_UNPARSED_ARGUMENTS})
endfunction()

# zeltdiff OLD NEW: each side is an image description (OLD_HEX, NEW_HEX)
# or parts joined into a source (OLD_PARTS, NEW_PARTS), prepared as
# old.img or old.src and new.img or new.src. The default arguments are
# those two names, relative, so that messages and warnings show them as
# given. Standard error is always compared: nothing at all unless
# EXPECT_STDERR names what it holds.
function(zelt_diff_case name)
  cmake_parse_arguments(CASE "" "OLD_HEX;NEW_HEX" "ARGS;OLD_PARTS;NEW_PARTS" ${ARGN})
  set(sides "")
  set(old_name old.src)
  if(CASE_OLD_HEX)
    set(old_name old.img)
    list(APPEND sides INPUT_HEX ${CASE_OLD_HEX})
  elseif(CASE_OLD_PARTS)
    list(APPEND sides INPUT_PARTS ${CASE_OLD_PARTS})
  endif()
  set(new_name new.src)
  if(CASE_NEW_HEX)
    set(new_name new.img)
    list(APPEND sides SECOND_INPUT_HEX ${CASE_NEW_HEX})
  elseif(CASE_NEW_PARTS)
    list(APPEND sides SECOND_INPUT_PARTS ${CASE_NEW_PARTS})
  endif()
  if(NOT CASE_ARGS)
    set(CASE_ARGS ${old_name} ${new_name})
  endif()
  zelt_add_golden(zeltdiff ${name} INPUT_NAME ${old_name} SECOND_INPUT_NAME ${new_name} ${sides}
                  ARGS ${CASE_ARGS} CHECK_STDERR ${CASE_UNPARSED_ARGUMENTS})
endfunction()

# zeltmerge BASE OURS THEIRS: each side an image description (BASE_HEX,
# OURS_HEX, THEIRS_HEX) or parts joined into a source (BASE_PARTS, ...),
# prepared as base.img or base.src, ours.img or ours.src and theirs.img or
# theirs.src, which are the default arguments. Standard error is always
# compared: nothing at all unless EXPECT_STDERR names what it holds.
function(zelt_merge_case name)
  cmake_parse_arguments(CASE "" "BASE_HEX;OURS_HEX;THEIRS_HEX" "ARGS;BASE_PARTS;OURS_PARTS;THEIRS_PARTS" ${ARGN})
  set(sides "")
  set(names "")
  foreach(row IN ITEMS "BASE|INPUT|base" "OURS|SECOND_INPUT|ours" "THEIRS|THIRD_INPUT|theirs")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 side)
    list(GET row 1 input)
    list(GET row 2 file)
    if(CASE_${side}_HEX)
      list(APPEND sides ${input}_HEX ${CASE_${side}_HEX} ${input}_NAME ${file}.img)
      list(APPEND names ${file}.img)
    else()
      list(APPEND sides ${input}_PARTS ${CASE_${side}_PARTS} ${input}_NAME ${file}.src)
      list(APPEND names ${file}.src)
    endif()
  endforeach()
  if(NOT CASE_ARGS)
    set(CASE_ARGS ${names})
  endif()
  zelt_add_golden(zeltmerge ${name} ${sides} ARGS ${CASE_ARGS} CHECK_STDERR ${CASE_UNPARSED_ARGUMENTS})
endfunction()

# A case run with standard output on a terminal by run_on_terminal.sh,
# which compares standard error byte for byte (EXPECT_STDERR, nothing at
# all without it) and the exit code, and finds SHOWN (optional) in what
# the terminal shows. INPUT_PARTS are joined into the file "input" of the
# case, or INPUT_FILE (a full name) is copied there byte for byte; in ARGS
# @INPUT@ and @OUTPUT@ stand for "input" and "output.img" in its folder.
# A Windows build under Wine has no terminal of the host as its console,
# so there the case is skipped, and a native Windows build has no such
# case.
function(zelt_terminal_case program name)
  cmake_parse_arguments(CASE "" "EXIT;EXPECT_STDERR;SHOWN;INPUT_FILE" "ARGS;INPUT_PARTS" ${ARGN})
  set(test ${program}.${name})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${test}
             COMMAND sh -c "echo 'skipped: standard output on a terminal is not tried under an emulator'; exit 77")
  elseif(WIN32)
    return()
  else()
    set(input -)
    if(CASE_INPUT_FILE)
      set(input ${CASE_INPUT_FILE})
    elseif(CASE_INPUT_PARTS)
      set(text "")
      foreach(part IN LISTS CASE_INPUT_PARTS)
        file(READ ${ZELT_GOLDEN_DIR}/${part} part_text)
        string(APPEND text "${part_text}")
      endforeach()
      set(input ${CMAKE_CURRENT_BINARY_DIR}/golden_terminal_inputs/${program}.${name})
      file(WRITE ${input} "${text}")
    endif()
    set(expect_stderr -)
    if(CASE_EXPECT_STDERR)
      set(expect_stderr ${ZELT_GOLDEN_DIR}/${CASE_EXPECT_STDERR})
    endif()
    if(NOT DEFINED CASE_SHOWN)
      set(CASE_SHOWN -)
    endif()
    list(TRANSFORM CASE_ARGS REPLACE "^@INPUT@$" "input")
    list(TRANSFORM CASE_ARGS REPLACE "^@OUTPUT@$" "output.img")
    add_test(NAME ${test}
             COMMAND sh ${ZELT_GOLDEN_DIR}/run_on_terminal.sh
                     ${CMAKE_CURRENT_BINARY_DIR}/golden/${program}/${name}
                     ${CASE_EXIT} ${expect_stderr} "${CASE_SHOWN}" ${input}
                     $<TARGET_FILE:${program}> ${CASE_ARGS})
  endif()
  set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
