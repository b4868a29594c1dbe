# zelt_command_table on a copy of the files that keep the command table:
# with rows and name lists changed by hand and a heading gone, `check`
# names each line (a heading once) and says how to mend them; `update`
# puts the table back as it was, CR LF line ends kept, and `check` passes.
#
#   cmake -DTOOL=... -DROOT=... -DSCRATCH=... -P differences_named_and_mended.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../golden/compare_bytes.cmake)

set(files README.md man/zeltmake.1 editors/vim/syntax/zelt.vim editors/notepad++/zelt.xml
          editors/vscode/syntaxes/zelt.tmLanguage.json)
file(REMOVE_RECURSE ${SCRATCH})
foreach(name IN LISTS files)
  get_filename_component(folder ${SCRATCH}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${ROOT}/${name} ${SCRATCH}/${name})
endforeach()

# Replaces `old` by `new` in a file of the scratch copy, where it must stand.
function(edit name old new)
  file(READ ${SCRATCH}/${name} text)
  string(FIND "${text}" "${old}" at)
  if(at LESS 0)
    fail("${name} holds no \"${old}\" to change")
  endif()
  string(REPLACE "${old}" "${new}" text "${text}")
  file(WRITE ${SCRATCH}/${name} "${text}")
endfunction()

function(run_tool mode expected_result)
  execute_process(COMMAND ${TOOL} ${mode} ${SCRATCH} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL expected_result)
    fail("zelt_command_table ${mode} exited with ${result}, not ${expected_result}:\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# A line of `text` that starts with `prefix` and holds `part`, both taken
# as they are written.
function(expect_line text prefix part)
  string(REGEX MATCHALL "[^\n]*\n" lines "${text}")
  foreach(line IN LISTS lines)
    string(FIND "${line}" "${prefix}" at_prefix)
    string(FIND "${line}" "${part}" at_part)
    if(at_prefix EQUAL 0 AND at_part GREATER_EQUAL 0)
      return()
    endif()
  endforeach()
  fail("expected a line that starts with ${prefix} and holds ${part}, in:\n${text}")
endfunction()

# A difference named with its file and line.
function(expect_difference name has makes)
  expect_line("${text}" "${name}:" ": has \"${has}\", the command table makes \"${makes}\"")
endfunction()

edit(README.md "| 7 | `CMD_7` | `WAIT2` | `WAIT_HSTSLW` | 1 |" "| 7 | `CMD_7` | `WAIT9` | `WAIT_HSTSLW` | 1 |")
edit(README.md "| 3 | `CMD_3` | `GOTO` | `GOTO` | a label |" "| 3 | `CMD_3` | `GOTO` | `GOTO` | 2 |")
edit(editors/vim/syntax/zelt.vim "\\|CMD_D\\|FLOAT\\)" "\\|CMD_D\\)")
edit(editors/notepad++/zelt.xml "<Keywords name=\"Keywords2\">CMD_3 GOTO<" "<Keywords name=\"Keywords2\">GOTO<")
edit(editors/vscode/syntaxes/zelt.tmLanguage.json "cmd_6|walk_f|" "cmd_6|walkf|")
edit(man/zeltmake.1 "Opcode\tGeneric\tShort\tLong\tOperands" "Opcode\tName\tShort\tLong\tOperands")

# The README with CR LF line ends, as a Windows checkout may have it (CMake
# reads a file's lines without their CR), and as it should be mended.
function(with_crlf from to)
  file(READ ${from} text)
  file(CONFIGURE OUTPUT ${to} CONTENT "${text}" @ONLY NEWLINE_STYLE CRLF)
endfunction()
with_crlf(${SCRATCH}/README.md ${SCRATCH}/README.md)
with_crlf(${ROOT}/README.md ${SCRATCH}/README.crlf)

run_tool(check 1)
set(text "${err}")
expect_difference(README.md "| 3 | `CMD_3` | `GOTO` | `GOTO` | 2 |" "| 3 | `CMD_3` | `GOTO` | `GOTO` | a label |")
expect_difference(README.md "| 7 | `CMD_7` | `WAIT9` | `WAIT_HSTSLW` | 1 |" "| 7 | `CMD_7` | `WAIT2` | `WAIT_HSTSLW` | 1 |")
expect_difference(editors/vim/syntax/zelt.vim
                  "CMD_1\\|WAIT1\\|WAIT\\|CMD_4\\|SHOW\\|CMD_5\\|WALK\\|CMD_7\\|WAIT2\\|WAIT_HSTSLW\\|CMD_9\\|WAIT3\\|WAIT_SLW\\|CMD_C\\|WAIT4\\|WAIT_LOAD\\|CMD_D"
                  "CMD_1\\|WAIT1\\|WAIT\\|CMD_4\\|SHOW\\|CMD_5\\|WALK\\|CMD_7\\|WAIT2\\|WAIT_HSTSLW\\|CMD_9\\|WAIT3\\|WAIT_SLW\\|CMD_C\\|WAIT4\\|WAIT_LOAD\\|CMD_D\\|FLOAT")
expect_difference(editors/notepad++/zelt.xml "GOTO" "CMD_3 GOTO")
expect_difference(editors/vscode/syntaxes/zelt.tmLanguage.json "cmd_6|walkf|walk_show|cmd_e|float_a|float_show"
                  "cmd_6|walk_f|walk_show|cmd_e|float_a|float_show")
expect_line("${err}" "man/zeltmake.1: " "0 lines start with \"Opcode\tGeneric\tShort\tLong\tOperands\", not one")
expect_line("${err}" "The copies of the command table above differ" "run: ${TOOL} update ${SCRATCH}")
string(REGEX MATCHALL "[^\n]*\n" lines "${err}")
list(LENGTH lines count)
if(NOT count EQUAL 7)
  fail("expected six differences and the hint, each said once, got ${count} lines:\n${err}")
endif()

edit(man/zeltmake.1 "Opcode\tName\tShort\tLong\tOperands" "Opcode\tGeneric\tShort\tLong\tOperands")
run_tool(update 0)
compare_bytes("README.md, mended" ${SCRATCH}/README.crlf ${SCRATCH}/README.md)
foreach(name IN LISTS files)
  if(NOT name STREQUAL README.md)
    compare_bytes("${name}, mended" ${ROOT}/${name} ${SCRATCH}/${name})
  endif()
endforeach()
run_tool(check 0)
file(REMOVE_RECURSE ${SCRATCH})
