# Golden cases of zeltdiff. The images are small variations of the minimal
# example (images/diff_*.hex); the sources are listings joined from the
# lister's fragments and diff/, or plain sources from make/. The expected
# reports are written by hand under diff/.
set(DIFF_SAME diff/scripts_say_the_same.out)
set(DIFF_EXAMPLE_LISTING list/units_heading.out list/minimal_example_units.out
                         list/programs_heading.out list/minimal_example_programs.out
                         list/events_heading.out list/minimal_example_events.out)
set(DIFF_MOVE_LOOP_HEAD list/units_heading.out list/minimal_example_units.out
                        list/programs_heading.out diff/move_loop_programs.src list/events_heading.out)
set(DIFF_PLAIN_HEAD make/units_label.src make/units_0_109.src make/units_110_138.src
                    make/programs_7_6.src make/program_3.src make/events_label.src)

# --- The same script, however it is laid out or written -------------------

# An image against itself, against its listing (either side a source), a
# plain source of it, and a layout that writes the Move loop out twice and
# starts the events in other copies of the same code; also a loop whose
# keys begin as they end, whose period is harder to find.
foreach(row IN ITEMS
    "image_against_itself|OLD_HEX;images/minimal_example.hex;NEW_HEX;images/minimal_example.hex"
    "image_against_its_listing|OLD_HEX;images/minimal_example.hex;NEW_PARTS;${DIFF_EXAMPLE_LISTING}"
    "listing_against_its_image|OLD_PARTS;${DIFF_MOVE_LOOP_HEAD};diff/move_loop_events.src;NEW_HEX;images/diff_move_loop.hex"
    "loop_written_out_twice_says_the_same|OLD_HEX;images/diff_move_loop.hex;NEW_HEX;images/diff_move_loop_written_twice.hex"
    "loop_of_gotos_written_out_twice_says_the_same|OLD_HEX;images/diff_loop_of_gotos.hex;NEW_HEX;images/diff_loop_of_gotos_written_twice.hex")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row what)
  zelt_diff_case(${what} ${row} EXPECT ${DIFF_SAME} EXIT 0)
endforeach()

# A source whose global blocks carry no labels says the same as its image;
# zeltmake's warning that no block starts at the global places comes along.
zelt_diff_case(plain_source_against_its_image
  OLD_PARTS ${DIFF_PLAIN_HEAD} make/example_events.src NEW_HEX images/minimal_example.hex
  EXPECT ${DIFF_SAME} EXPECT_STDERR diff/plain_source_global_blocks_unlabelled.err EXIT 0)

# --- Differences -----------------------------------------------------------

# One operand changed: in the image, and in the listing as a modder edits
# it, whose headings give the lines of the source. Both events that reach
# the WAIT differ, Move at its third instruction, Event5 at its first,
# where no context comes before.
foreach(row IN ITEMS "image|wait_11_in_the_move_loop|NEW_HEX;images/diff_move_loop_wait_11.hex"
                     "edited_listing|wait_11_in_the_edited_move_loop|NEW_PARTS;${DIFF_MOVE_LOOP_HEAD};diff/move_loop_events_wait_11.src")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row what expect)
  zelt_diff_case(operand_changed_in_the_${what} OLD_HEX images/diff_move_loop.hex ${row}
    EXPECT diff/${expect}.out EXIT 1)
endforeach()

# The same loop entered one instruction later runs differently: the old
# side's first instruction is deleted, the rest is common.
zelt_diff_case(event_pointer_moved_into_its_loop
  OLD_HEX images/diff_move_loop.hex NEW_HEX images/diff_move_loop_moved_into_the_loop.hex
  EXPECT diff/move_started_inside_its_loop.out EXIT 1)

# Unit 106 leaves the program of units 105..109 for one of its own, and
# back. The partner line of exactly 70 characters takes no more unit.
zelt_diff_case(two_units_stop_sharing_a_program
  OLD_HEX images/minimal_example.hex NEW_HEX images/diff_unit_106_own_program.hex
  EXPECT diff/unit_106_leaves_its_program.out EXIT 1)
zelt_diff_case(units_now_share_a_program
  OLD_HEX images/diff_unit_106_own_program.hex NEW_HEX images/minimal_example.hex
  EXPECT diff/unit_106_joins_its_program.out EXIT 1)

# Units whose event changes alike are one group only where they share
# their programs as before. Units 105..108 share the Move loop at 013F,
# unit 109 walks a copy of it at 0146 on a program of its own, and all get
# WAIT 11: one group, whose hunk is its first unit's code (at 013F). When
# unit 106 also leaves for a program of its own, still on the loop at
# 013F, it and 105, 107, 108 are two groups that no longer share a
# program, and unit 109, which merges with neither, a third.
foreach(row IN ITEMS
    "programs_changing_alike_are_one_group|unit_109_apart_wait_11|both_copies_wait_11_shown_once"
    "unit_leaving_a_program_keeps_its_own_group|units_106_and_109_apart_wait_11|unit_106_leaves_and_all_wait_11")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 new)
  list(GET row 2 expect)
  zelt_diff_case(${what} OLD_HEX images/diff_show_wait_loop_unit_109_apart.hex
    NEW_HEX images/diff_show_wait_loop_${new}.hex EXPECT diff/${expect}.out EXIT 1)
endforeach()

zelt_diff_case(global_event_changed
  OLD_HEX images/minimal_example.hex NEW_HEX images/diff_third_global_sounds.hex
  EXPECT diff/third_global_sounds.out EXIT 1)

# The same instructions, the loop closing at another one: the GOTOs lead
# to other places of the walk, so they are the change.
zelt_diff_case(loop_closing_at_another_instruction
  OLD_HEX images/diff_move_loop_closes_at_its_start.hex NEW_HEX images/diff_move_loop_closes_at_its_second.hex
  EXPECT diff/loop_closes_at_another_instruction.out EXIT 1)

# Every change of an event as a hunk, each heading with the places of its
# first lines: an instruction inserted into the listing (source against
# source) is one added line in both events that run it; two edits seven
# instructions apart are two hunks (image against image), six apart one;
# a hunk that begins one instruction into a block names the block's label
# and +1; against the Move loop written out once more with another WAIT,
# the loop written once is run round again, and the WAIT of the second
# round is the change.
foreach(row IN ITEMS
    "instruction_inserted_is_one_added_line|OLD_PARTS;${DIFF_MOVE_LOOP_HEAD};diff/move_loop_events.src;NEW_PARTS;${DIFF_MOVE_LOOP_HEAD};diff/move_loop_events_shoot_inserted.src|shoot_inserted_in_the_move_loop"
    "two_edits_in_one_event_are_two_hunks|OLD_HEX;images/diff_ten_shows.hex;NEW_HEX;images/diff_ten_shows_two_edits.hex|two_edits_in_the_move_loop"
    "edits_six_lines_apart_are_one_hunk|OLD_HEX;images/diff_ten_shows.hex;NEW_HEX;images/diff_ten_shows_edits_six_apart.hex|edits_six_apart_in_the_move_loop"
    "hunk_one_step_into_a_block|OLD_HEX;images/diff_ten_shows.hex;NEW_HEX;images/diff_ten_shows_fifth_changed.hex|fifth_show_changed_in_the_move_loop"
    "loop_written_out_once_more_shows_its_wait|OLD_HEX;images/diff_move_loop.hex;NEW_HEX;images/diff_move_loop_written_out_once_more.hex|move_loop_written_out_once_more")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row what)
  list(POP_BACK row expect)
  zelt_diff_case(${what} ${row} EXPECT diff/${expect}.out EXIT 1)
endforeach()

# /dev/null, git's side of an added or deleted file, is the empty script:
# against it every unit and event of the other side is added or removed,
# the units grouped by that side's programs, none of them sharing a
# program as before or no longer; the empty side's place is its name.
# Against itself it says the same.
foreach(row IN ITEMS "script_added|NEW_HEX;images/minimal_example.hex;ARGS;/dev/null;new.img|every_unit_and_event_added|1"
                     "script_removed|OLD_PARTS;${DIFF_EXAMPLE_LISTING};ARGS;old.src;/dev/null|every_unit_and_event_removed|1"
                     "no_script_on_either_side|ARGS;/dev/null;/dev/null|scripts_say_the_same|0")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row what)
  list(POP_BACK row exit_code expect)
  zelt_diff_case(${what} ${row} EXPECT diff/${expect}.out EXIT ${exit_code})
endforeach()

# A block moved to another place of the listing runs the same code.
zelt_diff_case(moved_block_says_the_same
  OLD_PARTS ${DIFF_MOVE_LOOP_HEAD} diff/move_loop_events.src
  NEW_PARTS ${DIFF_MOVE_LOOP_HEAD} diff/move_loop_events_block_moved.src
  EXPECT ${DIFF_SAME} EXIT 0)

# --- Warnings: what a listing of either side cannot carry ------------------

# Each side is warned of by its name: the same image on both sides, and
# an event start inside an instruction on the new side only, against the
# old side that says the same as a listing carries it.
foreach(row IN ITEMS "event_start_inside_an_instruction|diff_jump_inside_instruction|diff_jump_inside_instruction|jump_inside_instruction"
                     "unreached_bytes_in_the_last_16|diff_unreached_global_bytes|diff_unreached_global_bytes|unreached_global_bytes"
                     "event_start_inside_an_instruction_on_the_new_side|diff_show_5_written_out|diff_jump_inside_instruction|jump_inside_instruction_in_new_img")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 old)
  list(GET row 2 new)
  list(GET row 3 stderr)
  zelt_diff_case(warning_${what} OLD_HEX images/${old}.hex NEW_HEX images/${new}.hex
    EXPECT ${DIFF_SAME} EXPECT_STDERR diff/${stderr}.err EXIT 0)
endforeach()

# --- Trouble: the side named, then zeltlist's or zeltmake's message --------

# Each row: case name | old image | new image | expected standard output,
# its parts separated by commas | expected standard error. The old side is read first: its message stops
# the run before the new side is looked at.
foreach(row IN ITEMS
    "units_0_and_105_share_a_program|units_0_and_105_share|run_without_goto|diff/in_old_img.out,diff/units_0_and_105_share.out|units_0_and_105_share_in_old_img"
    "damaged_image|minimal_example|run_without_goto|diff/in_new_img.out,list/error_invalid_input_file.out|invalid_input_file_in_new_img"
    "empty_file|minimal_example|empty|diff/in_new_img.out,list/error_reading_input_file.out|error_reading_new_img"
    "image_too_large|minimal_example|too_large|diff/in_new_img.out,list/input_file_too_large.out|input_file_too_large_new_img")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 old)
  list(GET row 2 new)
  list(GET row 3 expect)
  list(GET row 4 stderr)
  string(REPLACE "," ";" expect "${expect}")
  zelt_diff_case(trouble_${what} OLD_HEX images/${old}.hex NEW_HEX images/${new}.hex
    EXPECT ${expect} EXPECT_STDERR diff/${stderr}.err EXIT 2)
endforeach()

# A source that does not assemble: zeltmake's message with its line, and a
# message that ends in an empty line.
zelt_diff_case(trouble_source_with_a_wrong_operand
  OLD_HEX images/minimal_example.hex NEW_PARTS ${DIFF_PLAIN_HEAD} diff/wait_256.src
  EXPECT diff/in_new_src.out diff/parameter_invalid_at_line_163.out
  EXPECT_STDERR diff/parameter_invalid_in_new_src.err EXIT 2)
zelt_diff_case(trouble_source_without_programs
  OLD_HEX images/minimal_example.hex NEW_PARTS make/units_label.src make/units_0_109.src make/units_110_138.src
  EXPECT diff/in_new_src.out diff/wrong_number_of_events_for_unit_0.out
  EXPECT_STDERR diff/wrong_number_of_events_in_new_src.err EXIT 2)

# A source that assembles to an image that cannot be walked is trouble as
# an image side that does not list: code appended behind the Global_
# blocks puts a global event on an operand byte above 15, a last block
# without a GOTO lets the third global event run off the end, and a GOTO
# to a program's label leads into its event pointers, whose line the note
# names.
foreach(row IN ITEMS "code_appended_behind_the_global_blocks|${DIFF_EXAMPLE_LISTING};diff/code_appended_behind_the_global_blocks.src|appended_code_in_new_src"
                     "last_block_without_goto|${DIFF_PLAIN_HEAD};diff/last_block_without_goto.src|last_block_without_goto_in_new_src"
                     "goto_to_a_program_label|${DIFF_PLAIN_HEAD};diff/goto_to_a_program_label.src|goto_to_a_program_label_in_new_src")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row what)
  list(POP_BACK row stderr)
  zelt_diff_case(trouble_source_with_${what} OLD_HEX images/minimal_example.hex NEW_PARTS ${row}
    EXPECT diff/in_new_src.out list/error_invalid_input_file.out EXPECT_STDERR diff/${stderr}.err EXIT 2)
endforeach()

# A file that cannot be opened or read is trouble on the command line and
# as git's external diff alike, where it stops git's diff as a failure
# should: never exit code 0. Each row: the form's suffix to the case name
# (none for the command line), then the words before the new file, which
# git gives fifth of seven. A file that opens but cannot be read: the
# process's own memory, whose first page is mapped by no process.
foreach(row IN ITEMS "-|old.img" "_as_gits_external_diff|units.img;old.img;0;100644")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row form)
  set(after "")
  if(form STREQUAL "-")
    set(form "")
  else()
    set(after 0 100644)
  endif()
  zelt_diff_case(trouble_missing_file${form} OLD_HEX images/minimal_example.hex ARGS ${row} missing.img ${after}
    EXPECT diff/missing_new_img.out EXPECT_STDERR diff/missing_new_img.err EXIT 2)
  if(EXISTS /proc/self/mem AND NOT CMAKE_CROSSCOMPILING)
    zelt_diff_case(trouble_file_that_cannot_be_read${form} OLD_HEX images/minimal_example.hex
      ARGS ${row} /proc/self/mem ${after}
      EXPECT diff/in_proc_self_mem.out list/error_reading_input_file.out
      EXPECT_STDERR diff/cannot_read_process_memory.err EXIT 2)
  endif()
endforeach()
zelt_diff_case(trouble_folder OLD_HEX images/minimal_example.hex ARGS old.img .
  EXPECT diff/folder_new.out EXPECT_STDERR diff/folder_new.err EXIT 2)

# --- Command line ----------------------------------------------------------

# Not two names: the usage, which is no error message, and exit code 2.
# The usage after a wrong command line goes to standard error as well.
zelt_add_golden(zeltdiff usage_without_arguments EXPECT diff/usage.out EXPECT_STDERR diff/usage.err EXIT 2)
zelt_diff_case(usage_with_one_argument OLD_HEX images/minimal_example.hex ARGS old.img
  EXPECT diff/usage.out EXPECT_STDERR diff/usage.err EXIT 2)
zelt_diff_case(usage_with_three_arguments OLD_HEX images/minimal_example.hex ARGS old.img old.img old.img
  EXPECT diff/usage.out EXPECT_STDERR diff/usage.err EXIT 2)

# git's words on a rename or a copy: the seven, the new path and git's
# lines of similarity, and any a later git may give behind them. The new
# side is named by the new path; the words behind it are not read.
foreach(row IN ITEMS "nine|similarity index 100%" "ten|similarity index 100%;a later word")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row what)
  zelt_diff_case(git_rename_in_${what}_words OLD_HEX images/minimal_example.hex NEW_HEX images/minimal_example.hex
    ARGS units.img old.img 0 100644 new.img 0 100644 moved.img ${row}
    EXPECT diff/git_heading_of_a_rename.out ${DIFF_SAME} EXIT 0)
endforeach()

# --help or -h alone prints the usage and what the program is, --version
# its name and the project's version.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/golden_diff_version.out "zeltdiff ${PROJECT_VERSION}\r\n")
file(RELATIVE_PATH diff_version_out ${ZELT_GOLDEN_DIR} ${CMAKE_CURRENT_BINARY_DIR}/golden_diff_version.out)
# The help names the manual as the package ships it.
if(WIN32)
  set(diff_help_line diff/help_line_windows.out)
else()
  set(diff_help_line diff/help_line.out)
endif()
foreach(row IN ITEMS "long|--help" "short|-h")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 option)
  zelt_add_golden(zeltdiff help_option_${what} ARGS ${option}
    EXPECT diff/usage.out ${diff_help_line} CHECK_STDERR EXIT 0)
endforeach()
zelt_add_golden(zeltdiff version_option ARGS --version EXPECT ${diff_version_out} CHECK_STDERR EXIT 0)

# Colour: --color=always colours a redirected report (deletions red,
# additions green, hunk headings bold), --color=never and --color=auto
# (standard output is no terminal here) leave it plain; any other word is
# a wrong command line.
foreach(row IN ITEMS "always|third_global_sounds_in_colour" "never|third_global_sounds" "auto|third_global_sounds")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 when)
  list(GET row 1 expect)
  zelt_diff_case(colour_${when} OLD_HEX images/minimal_example.hex NEW_HEX images/diff_third_global_sounds.hex
    ARGS --color=${when} old.img new.img EXPECT diff/${expect}.out EXIT 1)
endforeach()
# Under the pager that git starts for a terminal (GIT_PAGER_IN_USE) the
# report is coloured as on the terminal, also where NO_COLOR is set but
# empty; NO_COLOR set to a word leaves it plain. Windows colours only when
# asked.
if(NOT WIN32)
  foreach(row IN ITEMS "under_gits_pager|NO_COLOR=unset:|third_global_sounds_in_colour"
                       "under_gits_pager_with_no_color_empty|NO_COLOR=set:|third_global_sounds_in_colour"
                       "under_gits_pager_with_no_color_set|NO_COLOR=set:1|third_global_sounds")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 what)
    list(GET row 1 no_color)
    list(GET row 2 expect)
    zelt_diff_case(colour_${what} OLD_HEX images/minimal_example.hex NEW_HEX images/diff_third_global_sounds.hex
      EXPECT diff/${expect}.out EXIT 1)
    set_tests_properties(zeltdiff.colour_${what} PROPERTIES ENVIRONMENT_MODIFICATION "GIT_PAGER_IN_USE=set:true;${no_color}")
  endforeach()
endif()
zelt_diff_case(usage_with_an_unknown_colour OLD_HEX images/minimal_example.hex ARGS --color=sometimes old.img old.img
  EXPECT diff/usage.out EXPECT_STDERR diff/usage.err EXIT 2)

# With standard output on a terminal the message is shown there, and only
# the file's note goes to standard error.
zelt_terminal_case(zeltdiff terminal_error_shows_only_the_file_note ARGS missing.img missing.img
  SHOWN "Error: Cannot open input file \"missing.img\"." EXIT 2
  EXPECT_STDERR diff/terminal_error_shows_only_the_file_note.err)

# --- Standard output that cannot be written ---------------------------------

# A report that cannot be written is trouble (exit 2), not a difference.
if(EXISTS /dev/full AND NOT CMAKE_CROSSCOMPILING)
  foreach(row IN ITEMS "same|images/minimal_example.hex" "different|images/diff_third_global_sounds.hex")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 what)
    list(GET row 1 image)
    zelt_diff_case(standard_output_full_report_${what}
      OLD_HEX images/minimal_example.hex NEW_HEX ${image} STDOUT_TO /dev/full
      EXPECT_STDERR diff/cannot_write_standard_output.err EXIT 2)
  endforeach()
endif()

# --- Files far larger than a script ------------------------------------------

# A sparse file of 1 GiB under an address space limit, and /dev/zero under
# a time limit: each side is read no further than its kind of file needs.
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  set(limits_mode "")
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
    set(limits_mode NO_ULIMIT)
  endif()
  add_test(NAME zeltdiff.files_larger_than_a_script_under_limits
           COMMAND sh ${ZELT_GOLDEN_DIR}/diff_under_limits.sh ${CMAKE_CURRENT_BINARY_DIR}/golden_work/diff_under_limits
                   $<TARGET_FILE:zeltdiff> $<TARGET_FILE:hex2bin> ${ZELT_GOLDEN_DIR}/images/minimal_example.hex ${limits_mode})
  set_tests_properties(zeltdiff.files_larger_than_a_script_under_limits PROPERTIES SKIP_RETURN_CODE 77)
endif()

# --- Inside git ----------------------------------------------------------------

# A repository with a commit that edits an image: git diff through the
# driver shows the hunk, also of an image renamed or copied, and git log -p
# with zeltlist as textconv the listing.
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  add_test(NAME zeltdiff.inside_git
           COMMAND sh ${ZELT_GOLDEN_DIR}/diff_in_git.sh ${CMAKE_CURRENT_BINARY_DIR}/golden_work/diff_in_git
                   $<TARGET_FILE:zeltdiff> $<TARGET_FILE:zeltlist> $<TARGET_FILE:hex2bin>
                   ${ZELT_GOLDEN_DIR}/images/minimal_example.hex ${ZELT_GOLDEN_DIR}/images/diff_third_global_sounds.hex
                   ${ZELT_GOLDEN_DIR}/diff/git_diff_third_global_sounds.out
                   ${ZELT_GOLDEN_DIR}/diff/git_diff_rename_undoes_the_sound.out)
  set_tests_properties(zeltdiff.inside_git PROPERTIES SKIP_RETURN_CODE 77)
endif()
