# Golden cases of zeltmake. Every source is joined from hand-written parts:
# shared fragments under make/ (CR LF line ends) and, for the error tables
# below, a short tail written out at configure time from the text given in
# the table. Expected console output and images are written by hand.
#
# The shared fragments and the lines they take:
#   make/units_label.src      1        UNITS:
#   make/units_0_109.src      2..111   U0..U104 Prog7, U105..U109 Prog6
#   make/units_110_138.src    112..140 U110..U138 Prog3
#   make/programs_7_6.src     141..156 PROGRAMS:, Prog7: E0..E6, Prog6: E0..E5
#   make/program_3.src        157..160 Prog3: E0..E2
#   make/events_label.src     161      EVENTS:
# Every event line names "Start". Behind the full head a tail starts at line
# 162 and its first instruction at offset 316 (013C), the layout of the
# smallest example image.
set(HEAD_UNITS make/units_label.src make/units_0_109.src make/units_110_138.src)
set(HEAD_PROGRAMS ${HEAD_UNITS} make/programs_7_6.src)
set(HEAD ${HEAD_PROGRAMS} make/program_3.src make/events_label.src)
set(NO_PREFIX "")
set(UNITS_LABEL make/units_label.src)
set(BYTE_ORDER_MARK make/byte_order_mark.src)
set(HEAD_LINE_ENDS ${HEAD} make/line_ends.src)

set(OLD images/make_old_output.hex)

# Turns table text into CR LF lines: every "\n" ends a line, and so does the
# end of the text.
function(zelt_crlf_lines result text)
  string(REPLACE "\n" "\r\n" text "${text}")
  set(${result} "${text}\r\n" PARENT_SCOPE)
endfunction()

# A case that fails with exit code 1: the source is the parts named by the
# list variable prefix_var followed by source (empty: no tail); expect is
# the whole console output. Without further options no output file may be
# left; OLD_OUTPUT_HEX checks that an existing file stays as it was.
# NO_FINAL_LINE_END leaves the last source line without its line end.
# STALE_NAMES and STALE_HEX plant files that the run must leave alone.
# EXPECT_STDERR names the file of the expected standard error.
function(zelt_make_error name prefix_var source expect)
  cmake_parse_arguments(ERROR "NO_FINAL_LINE_END" "OLD_OUTPUT_HEX;STALE_HEX;EXPECT_STDERR" "ARGS;STALE_NAMES" ${ARGN})
  set(parts ${${prefix_var}})
  if(NOT source STREQUAL "")
    zelt_crlf_lines(tail "${source}")
    if(ERROR_NO_FINAL_LINE_END)
      string(REGEX REPLACE "\r\n$" "" tail "${tail}")
    endif()
    zelt_generated_file(tail_file ${name}.src "${tail}")
    list(APPEND parts ${tail_file})
  endif()
  zelt_crlf_lines(expected "${expect}")
  zelt_generated_file(expect_file ${name}.out "${expected}")
  if(ERROR_OLD_OUTPUT_HEX)
    set(output_check OLD_OUTPUT_HEX ${ERROR_OLD_OUTPUT_HEX})
  else()
    set(output_check NO_OUTPUT)
  endif()
  if(ERROR_ARGS)
    set(args ARGS ${ERROR_ARGS})
  else()
    set(args "")
  endif()
  if(ERROR_STALE_NAMES)
    list(APPEND args STALE_NAMES ${ERROR_STALE_NAMES} STALE_HEX ${ERROR_STALE_HEX})
  endif()
  if(ERROR_EXPECT_STDERR)
    list(APPEND args EXPECT_STDERR ${ERROR_EXPECT_STDERR})
  endif()
  zelt_make_case(${name} INPUT_PARTS ${parts} EXPECT ${expect_file} EXIT 1 ${output_check} ${args})
endfunction()

# --- Correct sources: the image, and not a word on the console ------------

# The listing of the smallest example image, exactly as the lister prints
# it, assembles into the same 335 bytes, with its global events at their
# places: no warning on standard error.
set(EXAMPLE_LISTING list/units_heading.out list/minimal_example_units.out
                    list/programs_heading.out list/minimal_example_programs.out
                    list/events_heading.out list/minimal_example_events.out)
zelt_make_case(example_listing_assembles_to_its_image
  INPUT_PARTS ${EXAMPLE_LISTING}
  IMAGE_HEX images/minimal_example.hex CHECK_STDERR EXIT 0)

# A plainer source of the same script gives the same bytes.
zelt_make_case(plain_example_source_assembles_to_its_image
  INPUT_PARTS ${HEAD} make/example_events.src
  IMAGE_HEX images/minimal_example.hex EXIT 0)

# The same source with line feeds alone as line ends reads line by line.
set(lf_text "")
foreach(part IN LISTS HEAD ITEMS make/example_events.src)
  file(READ ${ZELT_GOLDEN_DIR}/${part} text)
  string(APPEND lf_text "${text}")
endforeach()
string(REPLACE "\r\n" "\n" lf_text "${lf_text}")
zelt_generated_file(lf_source example_with_line_feeds.src "${lf_text}")
zelt_make_case(line_feed_line_ends_read_line_by_line
  INPUT_PARTS ${lf_source} IMAGE_HEX images/minimal_example.hex EXIT 0)

# The source named as the output is refused where the output is made, and
# the source stays as it was.
zelt_make_case(source_named_as_output_is_refused
  INPUT_PARTS ${HEAD} make/example_events.src
  INPUT_NAME script.src OUTPUT_NAME script.src
  EXPECT make/cannot_open_output_file.out EXPECT_STDERR make/output_is_the_source.err EXIT 1 INPUT_KEPT)

# A UTF-8 byte-order mark before "UNITS:" is skipped.
zelt_make_case(byte_order_mark_is_skipped
  INPUT_PARTS make/byte_order_mark.src ${HEAD} make/example_events.src
  IMAGE_HEX images/minimal_example.hex EXIT 0)

# Ctrl-Z ends the text, also in the middle of a line: what follows it (an
# invalid operand, a line with a colon) is never read.
zelt_make_case(ctrl_z_ends_the_source
  INPUT_PARTS ${HEAD} make/example_events_ctrl_z.src
  IMAGE_HEX images/minimal_example.hex EXIT 0)

# Section labels, unit and event numbers, labels and command names in every
# spelling the reader accepts; comments, tabs, extra words; a program label
# used by no unit; "PROGRAMS:" and "EVENTS:" as ordinary labels in the later
# sections; the same label line twice; forward jumps.
zelt_make_case(accepted_spellings_assemble
  INPUT_PARTS make/varied_units.src make/units_0_109.src make/varied_sections.src
  IMAGE_HEX images/make_varied_spellings.hex EXIT 0)

# Every opcode under each of its names, and the operand rules.
zelt_make_case(every_command_name_and_operand_form
  INPUT_PARTS ${HEAD} make/all_command_names.src
  IMAGE_HEX images/make_all_command_names.hex EXIT 0)

# Event lines E0, E1, E2, E5 and E1 again are accepted for the 3-event
# units: the later E1 replaces the label, and slot 5 is not looked at.
zelt_make_case(extra_event_slots_are_reserved_not_written
  INPUT_PARTS ${HEAD_PROGRAMS} make/program_3_with_extra_slots.src make/events_label.src make/loop.src
  IMAGE_HEX images/make_extra_event_slots.hex EXIT 0)

zelt_make_case(programs_lie_in_source_order
  INPUT_PARTS ${HEAD_UNITS} make/programs_in_source_order.src
  IMAGE_HEX images/make_programs_in_source_order.hex EXIT 0)

zelt_generated_file(label_at_end start_label_only.src "Start:\r\n")
zelt_make_case(source_without_instructions_ends_with_the_programs
  INPUT_PARTS ${HEAD} ${label_at_end}
  IMAGE_HEX images/make_programs_only.hex EXIT 0)

# Big sources: 65216 one-byte instructions behind the head bring the
# address to 65532 (lines 162..65378); an event table of 32625 entries
# brings it to 65534.
string(REPEAT "SOUND\r\n" 65216 sounds)
zelt_generated_file(many_sounds many_sounds.src "Start:\r\n${sounds}")
set(HEAD_MANY_SOUNDS ${HEAD} ${many_sounds})
string(REPEAT "E0 Start\r\n" 32625 event_lines)
zelt_generated_file(many_events many_events.src "PROGRAMS:\r\nProg7:\r\n${event_lines}")
set(HEAD_MANY_EVENTS ${HEAD_UNITS} ${many_events})
string(REPEAT "\r\n" 70000 empty_lines)
zelt_generated_file(many_empty_lines many_empty_lines.src "${empty_lines}")
set(HEAD_EMPTY_LINES ${many_empty_lines})

zelt_generated_file(last_goto goto_start.src "GOTO Start\r\n")
zelt_make_case(image_of_65535_bytes_is_written
  INPUT_PARTS ${HEAD_MANY_SOUNDS} ${last_goto}
  IMAGE_HEX images/make_largest_image.hex EXIT 0)

# A lone CR right behind the last line end ends one more line, an empty one.
zelt_generated_file(lone_cr lone_cr.src "\r")
zelt_make_case(lone_cr_after_the_last_line_end_changes_nothing
  INPUT_PARTS ${HEAD} make/example_events.src ${lone_cr}
  IMAGE_HEX images/minimal_example.hex EXIT 0)

# A comment line of 100000 characters behind its ";" (line 162) is one line
# over more than one 64 KiB piece of the file: nothing of it is read as
# code, and the lines behind it count it once.
string(REPEAT x 100000 x100000)
zelt_generated_file(long_comment comment_of_100000_characters.src ";${x100000}\r\n")
set(HEAD_LONG_COMMENT ${HEAD} ${long_comment})
zelt_make_case(comment_line_of_100000_characters_is_one_line
  INPUT_PARTS ${HEAD_LONG_COMMENT} make/example_events.src
  IMAGE_HEX images/minimal_example.hex EXIT 0)

# Label names of 254 characters, the longest whose colon a line keeps: a
# program label used by no unit before "Prog3:" (it shares that offset and
# gets no events), and two event labels that differ in their last
# character only, both standing for the first instruction.
string(REPEAT L 253 l253)
zelt_generated_file(long_program_label program_label_of_254_characters.src "${l253}P:\r\n")
zelt_generated_file(long_event_labels event_labels_of_254_characters.src "${l253}A:\r\n${l253}B:\r\n")
zelt_make_case(label_names_of_254_characters_are_labels
  INPUT_PARTS ${HEAD_PROGRAMS} ${long_program_label} make/program_3.src make/events_label.src
              ${long_event_labels} make/example_events.src
  IMAGE_HEX images/minimal_example.hex EXIT 0)

# Byte A0 is an ordinary character, no blank: "\tA0:" is a label line that
# names a label, and "GOTO A0" jumps to it (the example's first GOTO).
string(ASCII 160 byte_a0)
zelt_generated_file(a0_label label_named_by_byte_a0.src
  "Start:\r\n\t${byte_a0}:\t; a label of one character\r\nGOTO ${byte_a0}\r\nWALK_SHOW 1,2\r\nGOTO Start\r\nSOUND\r\nGOTO Start\r\nWAIT 10\r\nSHOOT\r\nGOTO Start\r\n")
zelt_make_case(byte_a0_alone_is_a_label_name
  INPUT_PARTS ${HEAD} ${a0_label}
  IMAGE_HEX images/minimal_example.hex EXIT 0)

# --- Command line and files ---------------------------------------------

zelt_add_golden(zeltmake usage_without_arguments EXPECT make/usage.out EXIT 1)
zelt_make_case(usage_with_one_argument ARGS @OUTPUT@
  EXPECT make/usage.out EXIT 1 OLD_OUTPUT_HEX ${OLD})
zelt_make_case(usage_with_three_arguments ARGS @INPUT@ @OUTPUT@ @OUTPUT@
  INPUT_PARTS ${HEAD} make/example_events.src
  EXPECT make/usage.out EXIT 1 NO_OUTPUT)

# --help or -h alone prints the usage and what the program is, --version
# its name and the project's version, and neither writes to standard error.
zelt_generated_file(make_version_out version.out "zeltmake ${PROJECT_VERSION}\r\n")
# The help names the manual as the package ships it.
if(WIN32)
  set(make_help_line make/help_line_windows.out)
else()
  set(make_help_line make/help_line.out)
endif()
foreach(row IN ITEMS "long|--help" "short|-h")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 option)
  zelt_add_golden(zeltmake help_option_${what} ARGS ${option}
    EXPECT make/usage.out ${make_help_line} CHECK_STDERR EXIT 0)
endforeach()
zelt_add_golden(zeltmake version_option ARGS --version EXPECT ${make_version_out} CHECK_STDERR EXIT 0)
# Any other word list is as before: with a second word the option is the
# name of the source, and "./--help" reaches a source called --help.
zelt_make_error(help_option_with_an_output_names_the_source NO_PREFIX ""
  "Error: Cannot open source file." ARGS --help @OUTPUT@
  EXPECT_STDERR make/cannot_open_source_named_dash_dash_help.err)
zelt_make_case(help_option_three_times_is_usage ARGS -h -h -h
  EXPECT make/usage.out EXIT 1 NO_OUTPUT)
zelt_make_case(source_named_dash_dash_help_assembles
  INPUT_PARTS ${EXAMPLE_LISTING} INPUT_NAME --help ARGS ./--help @OUTPUT@
  IMAGE_HEX images/minimal_example.hex CHECK_STDERR EXIT 0)

zelt_make_error(missing_source_file NO_PREFIX ""
  "Error: Cannot open source file." ARGS @WORK@/missing.src @OUTPUT@)
zelt_make_error(folder_as_source NO_PREFIX ""
  "Error: Cannot open source file." ARGS @WORK@ @OUTPUT@ OLD_OUTPUT_HEX ${OLD})
# The output file is opened after pass 1 and before the unit table is
# written, so this source's missing units are never reached.
zelt_make_error(output_in_missing_folder NO_PREFIX "; nothing but a comment"
  "Error: Cannot open output file." ARGS @INPUT@ @WORK@/missing/output.img)
zelt_make_error(folder_as_output HEAD "Start:\nGOTO Start"
  "Error: Cannot open output file." ARGS @INPUT@ @WORK@)
zelt_make_error(pass_1_error_comes_before_the_output_file NO_PREFIX "PROGRAMS:"
  "Error: invalid line. \"UNITS:\" expected.\nat line 1: PROGRAMS:"
  ARGS @INPUT@ @WORK@/missing/output.img)

# The image is built beside the output as output.img.tmp0, tmp1, ...: stale
# files of those names are not the run's, so the next free name is taken
# and the stale files stay as they were, also when the run fails after the
# output was opened (its own temporary file goes, the stale one stays).
zelt_make_case(stale_temporary_file_beside_the_output_is_left_alone
  INPUT_PARTS ${HEAD} make/example_events.src
  STALE_NAMES output.img.tmp0 STALE_HEX images/minimal_example_stale.hex
  IMAGE_HEX images/minimal_example.hex EXIT 0)
zelt_make_case(two_stale_temporary_files_beside_the_output_are_left_alone
  INPUT_PARTS ${HEAD} make/example_events.src
  STALE_NAMES output.img.tmp0 output.img.tmp1 STALE_HEX images/minimal_example_stale.hex
  IMAGE_HEX images/minimal_example.hex EXIT 0)
zelt_make_error(failed_run_leaves_a_stale_temporary_file_alone HEAD "Start:\n\tGOTO Nowhere"
  "Error: Label Nowhere: not found.\nat line 163: \tGOTO Nowhere"
  OLD_OUTPUT_HEX ${OLD} STALE_NAMES output.img.tmp0 STALE_HEX images/minimal_example_stale.hex)

# --- Reading lines ---------------------------------------------------------

zelt_make_error(first_line_must_be_units NO_PREFIX "; a script\n\n  PROGRAMS:\t; too early"
  "Error: invalid line. \"UNITS:\" expected.\nat line 3:   PROGRAMS:\t; too early")
# Without the mark line 1 would be shown with it in front.
zelt_make_error(byte_order_mark_is_not_shown BYTE_ORDER_MARK "PROGRAMS:"
  "Error: invalid line. \"UNITS:\" expected.\nat line 1: PROGRAMS:")
# LF, lone CR and CR LF each end a line; LF followed by CR is two line ends.
zelt_make_error(every_line_end_counts_one_line HEAD_LINE_ENDS ""
  "Error: Invalid command.\nat line 168: BOGUS 1")
# A lone CR right behind a CR LF ends one more, empty line (163), before
# errors of either pass and as the last byte of the source.
zelt_make_error(lone_cr_after_a_line_end_counts_one_line HEAD "Start:\n\r\tWAIT 256"
  "Error: parameter invalid.\nat line 164: \tWAIT 256")
zelt_make_error(lone_cr_after_a_line_end_before_an_invalid_command HEAD "Start:\n\r\tBOGUS"
  "Error: Invalid command.\nat line 164: \tBOGUS")
zelt_make_error(error_before_a_lone_cr_at_the_end HEAD "Start:\n\tWAIT 256\n\r"
  "Error: parameter invalid.\nat line 163: \tWAIT 256" NO_FINAL_LINE_END)
# Behind the comment line of 100000 characters (line 162).
zelt_make_error(error_after_a_comment_of_100000_characters HEAD_LONG_COMMENT "Start:\n\tWAIT 256"
  "Error: parameter invalid.\nat line 164: \tWAIT 256")
zelt_make_error(invalid_command_after_a_comment_of_100000_characters HEAD_LONG_COMMENT "Start:\n\tBOGUS"
  "Error: Invalid command.\nat line 164: \tBOGUS")
# Line ends at the 64 KiB boundary of the file. The head takes bytes 0 to
# 1769 (lines 1 to 161), "Start:" is line 162, 996 comment lines of 64 bytes
# are lines 163 to 1158, and line 1159, of 13 characters, ends in the line
# end under test, whose first byte is byte 65535. A line "SOUND" and the
# line with the error follow it.
set(head_size 0)
foreach(part IN LISTS HEAD)
  file(SIZE ${ZELT_GOLDEN_DIR}/${part} part_size)
  math(EXPR head_size "${head_size} + ${part_size}")
endforeach()
string(REPEAT "-" 61 dashes)
string(REPEAT ";${dashes}\r\n" 996 filler)
set(before_boundary "Start:\r\n${filler};end at 65535")
string(LENGTH "${before_boundary}" tail_size)
math(EXPR boundary "${head_size} + ${tail_size}")
if(NOT boundary EQUAL 65535)
  message(FATAL_ERROR "the 64 KiB boundary cases expect their line end at byte 65535, not ${boundary}")
endif()
function(zelt_boundary_error name line_end error_line expect)
  zelt_generated_file(source ${name}.src "${before_boundary}${line_end}SOUND\r\n${error_line}\r\n")
  set(parts ${HEAD} ${source})
  zelt_make_error(${name} parts "" "${expect}")
endfunction()
# CR at byte 65535 and LF at 65536 are one line end; so the error stands on
# line 1161.
zelt_boundary_error(cr_lf_across_64_kib_is_one_line_end "\r\n" "\tWAIT 256"
  "Error: parameter invalid.\nat line 1161: \tWAIT 256")
zelt_boundary_error(cr_lf_across_64_kib_before_an_invalid_command "\r\n" "\tBOGUS"
  "Error: Invalid command.\nat line 1161: \tBOGUS")
# A lone CR at byte 65535: "SOUND" begins at byte 65536, whole.
zelt_boundary_error(lone_cr_at_64_kib_is_one_line_end "\r" "\tWAIT 256"
  "Error: parameter invalid.\nat line 1161: \tWAIT 256")
# LF at byte 65535 and CR at 65536 are two line ends, the second of an empty
# line 1160.
zelt_boundary_error(lf_cr_across_64_kib_are_two_line_ends "\n\r" "\tWAIT 256"
  "Error: parameter invalid.\nat line 1162: \tWAIT 256")
# A source that begins with Ctrl-Z has no lines.
string(ASCII 26 ctrl_z)
zelt_make_error(ctrl_z_first_leaves_no_lines NO_PREFIX "${ctrl_z}PROGRAMS:"
  "Error: Program for unit 0 not defined.")
# Only blank and tab separate words; a form feed is part of the word.
string(ASCII 12 form_feed)
zelt_make_error(form_feed_is_no_blank HEAD "Start:\n\tWAIT${form_feed}5"
  "Error: Invalid command.\nat line 163: \tWAIT${form_feed}5")
# Byte A0 after blanks is part of the word too: an operand A0 is no number
# (not a missing one), and "A0WAIT" no command.
zelt_make_error(byte_a0_operand_is_no_blank HEAD "Start:\n\tWAIT ${byte_a0}"
  "Error: parameter invalid.\nat line 163: \tWAIT ${byte_a0}")
zelt_make_error(byte_a0_before_a_command_is_no_blank HEAD "Start:\n\t${byte_a0}WAIT 5"
  "Error: Invalid command.\nat line 163: \t${byte_a0}WAIT 5")
# A NUL byte is an ordinary character of the line, of the label name and of
# the message.
zelt_make_case(nul_byte_is_an_ordinary_character
  INPUT_PARTS ${HEAD} make/nul_in_operand.src
  EXPECT make/nul_in_operand.out EXIT 1 NO_OUTPUT)
zelt_make_error(line_numbers_go_past_65535 HEAD_EMPTY_LINES "PROGRAMS:"
  "Error: invalid line. \"UNITS:\" expected.\nat line 70001: PROGRAMS:")
# A line over 255 characters keeps its first 255; what lies behind (here a
# colon that would make a label line) is dropped, and the next line is the
# next physical line.
string(REPEAT " " 250 blanks)
string(REPEAT "y" 250 y250)
string(REPEAT "y" 45 y45)
zelt_make_error(long_lines_keep_255_characters HEAD
  "Start:\nSOUND${blanks}Bad:Label\nBOGUS${y250}${y45}"
  "Error: Invalid command.\nat line 164: BOGUS${y250}")

# Label lines (checked as each line is read, so also in the UNITS section).
zelt_make_error(label_line_with_command HEAD "Start:\n\tEvent_0120: WAIT 5\t; label and command"
  "Error: no commands allowed in same line as label.\nat line 163: \tEvent_0120: WAIT 5\t; label and command")
zelt_make_error(colon_inside_a_word UNITS_LABEL "a:b"
  "Error: no commands allowed in same line as label.\nat line 2: a:b")
zelt_make_error(colon_before_a_name HEAD ":Foo"
  "Error: no commands allowed in same line as label.\nat line 162: :Foo")
zelt_make_error(blank_before_the_colon HEAD "Event_0120 :"
  "Error: no spaces allowed in label.\nat line 162: Event_0120 :")
zelt_make_error(blank_inside_a_label HEAD "\tMy Label:\t; two words"
  "Error: no spaces allowed in label.\nat line 162: \tMy Label:\t; two words")
zelt_make_error(colon_alone HEAD "Start:\n  :\t; a colon alone"
  "Error: invalid line.\nat line 163:   :\t; a colon alone")
# A second label form behind a label's colon is a command, not part of a
# name with a blank.
zelt_make_error(label_line_with_a_second_label HEAD "a: b:"
  "Error: no commands allowed in same line as label.\nat line 162: a: b:")
# A name of 254 characters and its colon fill the 255 characters a line
# keeps: a label, defined twice here, and named in full by the message. With
# 255 name characters the colon is cut off, and the line is no label line:
# an instruction line in the EVENTS section, a line neither label nor event
# line in the PROGRAMS section (behind Prog6's events).
string(REPEAT L 255 l255)
zelt_make_error(label_name_of_254_characters_defined_twice HEAD "${l253}A:\n\tSOUND\n${l253}A:"
  "Error: duplicate label: ${l253}A\nat line 164: ${l253}A:")
zelt_make_error(label_name_of_255_characters_loses_its_colon_in_events HEAD "Start:\n${l255}:"
  "Error: Invalid command.\nat line 163: ${l255}")
zelt_make_error(label_name_of_255_characters_loses_its_colon_in_programs HEAD_PROGRAMS "${l255}:"
  "Error: invalid line in PROGRAMS section.\nat line 157: ${l255}")

# --- Pass 1: sections ------------------------------------------------------

# UNITS section (tail from line 2).
zelt_make_error(units_label_twice UNITS_LABEL "units:"
  "Error: invalid line in UNITS section.\nat line 2: units:")
zelt_make_error(event_line_in_units_section UNITS_LABEL "U0 Prog7\n\tE0 Start"
  "Error: invalid line in UNITS section.\nat line 3: \tE0 Start")
foreach(row IN ITEMS "139|U139 Prog7" "negative|U-1 Prog7" "empty|U 0 Prog7"
                     "past_16_bits|U65536 Prog7" "not_a_number|U12x Prog7")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 line)
  zelt_make_error(invalid_unit_number_${what} UNITS_LABEL "${line}"
    "Error: invalid unit number.\nat line 2: ${line}")
endforeach()
# The second line for unit 7 lacks its label too; the duplicate is found first.
zelt_make_error(duplicate_program_assignment UNITS_LABEL "U7 Prog7\nU6 Prog7\nu$07"
  "Error: duplicate program assignment for unit 7\nat line 4: u$07")
zelt_make_error(missing_program_label UNITS_LABEL "U0\t; no label"
  "Error: missing program label.\nat line 2: U0\t; no label")
# Units 110..138 have no line; the lowest is reported on the "PROGRAMS:" line.
set(UNITS_0_109 make/units_label.src make/units_0_109.src)
zelt_make_error(unit_line_missing UNITS_0_109 "\tPrograms:\t; units 110 to 138 missing"
  "Error: \"U110\" line missing in UNITS section.\nat line 112: \tPrograms:\t; units 110 to 138 missing")

# PROGRAMS section (tail from line 141).
zelt_make_error(event_line_before_program_label HEAD_UNITS "PROGRAMS:\nE0 Start"
  "Error: invalid line. Label expected.\nat line 142: E0 Start")
zelt_make_error(unit_line_before_program_label HEAD_UNITS "PROGRAMS:\nU0 Prog7"
  "Error: invalid line. Label expected.\nat line 142: U0 Prog7")
# "UNITS:" is an ordinary program label here.
zelt_make_error(instruction_in_programs_section HEAD_UNITS "PROGRAMS:\nUNITS:\n\tWAIT 5"
  "Error: invalid line in PROGRAMS section.\nat line 143: \tWAIT 5")
foreach(line IN ITEMS "E7 Event_0150" "E-1 Start" "E65536 Start")
  string(REGEX REPLACE "^E([^ ]*) .*" "\\1" number "${line}")
  string(REPLACE "-" "minus" number "${number}")
  zelt_make_error(invalid_event_number_${number} HEAD_UNITS "PROGRAMS:\nProg7:\n${line}"
    "Error: invalid event number.\nat line 143: ${line}")
endforeach()
zelt_make_error(missing_event_label HEAD_UNITS "PROGRAMS:\nProg7:\nE0"
  "Error: missing event label.\nat line 143: E0")

# Labels: the name as written in the line that fails.
zelt_make_error(event_line_names_a_defined_program_label HEAD_UNITS "PROGRAMS:\nProg7:\nE0 prog7"
  "Error: duplicate label: prog7\nat line 143: E0 prog7")
zelt_make_error(label_defined_at_two_offsets HEAD "Start:\n\tSOUND\nSTART:\t; once more"
  "Error: duplicate label: START\nat line 164: START:\t; once more")
zelt_make_error(event_label_reuses_a_program_label HEAD "Start:\n\tSOUND\nprog3:"
  "Error: duplicate label: prog3\nat line 164: prog3:")

# EVENTS section.
zelt_make_error(invalid_command HEAD "Start:\n\tWAITX 5"
  "Error: Invalid command.\nat line 163: \tWAITX 5" OLD_OUTPUT_HEX ${OLD})

# The address check sits after the command look-up and before the address
# passes 65535.
zelt_make_error(instruction_beyond_65535_bytes HEAD_MANY_SOUNDS
  "SOUND\nSOUND\nSOUND\n\tSound\t; one byte too many"
  "Error: Script image too large.\nat line 65382: \tSound\t; one byte too many")
zelt_make_error(invalid_command_beyond_65535_bytes HEAD_MANY_SOUNDS
  "SOUND\nSOUND\nSOUND\n\tSounds"
  "Error: Invalid command.\nat line 65382: \tSounds")
zelt_make_error(event_line_beyond_65535_bytes HEAD_MANY_EVENTS "E6 Last"
  "Error: Script image too large.\nat line 32768: E6 Last")

# --- Pass 2: tables --------------------------------------------------------

zelt_make_error(source_of_comments_only NO_PREFIX "; nothing but comments\n\n\t; and blanks\n   "
  "Error: Program for unit 0 not defined." OLD_OUTPUT_HEX ${OLD})
zelt_make_error(source_ends_in_units_section UNITS_LABEL "U0 Prog7\nU1 Prog7\nU3 Prog7"
  "Error: Program for unit 2 not defined.")
zelt_make_error(source_ends_before_programs HEAD_UNITS ""
  "Error: Wrong number of events for unit 0.\n7 events were expected, but 0 defined.\n"
  OLD_OUTPUT_HEX ${OLD})
set(UNIT_110_ON_PROG7 make/units_label.src make/units_0_109.src
    make/units_110_138_unit_110_on_prog7.src make/programs_7_6.src make/program_3.src
    make/events_label.src make/loop.src)
zelt_make_error(units_0_and_110_share_a_program UNIT_110_ON_PROG7 ""
  "Error: Wrong number of events for unit 110.\n3 events were expected, but 7 defined.\n")
zelt_make_error(gap_in_the_event_slots HEAD_PROGRAMS
  "Prog3:\nE0 Start\nE1 Start\nE3 Start\nEVENTS:\nStart:\nGOTO Start"
  "Error: Wrong number of events for unit 110.\n3 events were expected, but 2 defined.\n")
# Only the second of two program label lines in a row gets the events.
zelt_make_error(program_label_followed_by_another HEAD_PROGRAMS
  "Prog3:\nOther:\nE0 Start\nE1 Start\nE2 Start\nEVENTS:\nStart:\nGOTO Start"
  "Error: Wrong number of events for unit 110.\n3 events were expected, but 0 defined.\n")
# The event labels are not defined either; the missing "EVENTS:" is found first.
set(HEAD_WITHOUT_EVENTS ${HEAD_PROGRAMS} make/program_3.src)
zelt_make_error(source_without_events_label HEAD_WITHOUT_EVENTS ""
  "Error: cannot find EVENTS: label." OLD_OUTPUT_HEX ${OLD})

# --- Pass 2: instructions (tail from line 162) ----------------------------

# Each row: case name | instruction on line 163.
zelt_make_error(parameter_expected_goto_alone HEAD "Start:\n\tGOTO\t; where to?"
  "Error: parameter expected.\nat line 163: \tGOTO\t; where to?")
foreach(row IN ITEMS "one_of_two|WALK_SHOW 1" "comma_ends_the_text|WALK_SHOW 1,"
                     "empty_field|WALK_SHOW 1,,2" "comma_first|WAIT ,5")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 line)
  zelt_make_error(parameter_expected_${what} HEAD "Start:\n\t${line}"
    "Error: parameter expected.\nat line 163: \t${line}")
endforeach()
foreach(row IN ITEMS "blank_before_comma|WALK_SHOW 1 ,2" "negative|WAIT -1"
                     "c_style_hex|WAIT 0x8A" "dollar_alone|WAIT $" "sign_alone|WAIT +"
                     "past_16_bits|WAIT 65537" "twenty_digits|WAIT 99999999999999999999"
                     "hex_above_255|FLOAT_A 1,$100")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 line)
  zelt_make_error(parameter_invalid_${what} HEAD "Start:\n\t${line}"
    "Error: parameter invalid.\nat line 163: \t${line}")
endforeach()
# On the last line, without a line end, and with an old file in place.
zelt_make_error(parameter_above_255 HEAD "Start:\nSOUND\n\tWAIT 256"
  "Error: parameter invalid.\nat line 164: \tWAIT 256"
  NO_FINAL_LINE_END OLD_OUTPUT_HEX ${OLD})
# Pass 2 counts its lines afresh, past 32767 as well.
zelt_make_error(pass_2_line_numbers_go_past_32767 HEAD_MANY_SOUNDS "WAIT 256"
  "Error: parameter invalid.\nat line 65379: WAIT 256")

# The name comes from the normalised line, the context is the raw line.
zelt_make_error(jump_to_unknown_label HEAD "Start:\n\tGOTO\t\tNowhere\t; far away"
  "Error: Label Nowhere: not found.\nat line 163: \tGOTO\t\tNowhere\t; far away")
# The whole operand text names the target.
zelt_make_error(jump_target_with_words_behind HEAD "Start:\n\tGOTO Start now"
  "Error: Label Start now: not found.\nat line 163: \tGOTO Start now")
# Only ASCII letters are compared without regard to case.
zelt_make_error(jump_target_differs_beyond_ascii HEAD "Start:\nÄrger:\n\tGOTO ärger"
  "Error: Label ärger: not found.\nat line 164: \tGOTO ärger")
# The message keeps its first 255 characters.
string(REPEAT "L" 242 l242)
string(REPEAT "L" 8 l8)
zelt_make_error(long_unknown_label_is_cut HEAD "Start:\nGOTO ${l242}${l8}"
  "Error: Label ${l242}\nat line 163: GOTO ${l242}${l8}")
# The first instruction that cannot be written stops the run, whatever it
# fails on: a jump nowhere before a wrong operand, and the other way round.
zelt_make_error(jump_nowhere_before_a_wrong_operand HEAD "Start:\n\tGOTO Nowhere\n\tWAIT 256"
  "Error: Label Nowhere: not found.\nat line 163: \tGOTO Nowhere")
zelt_make_error(wrong_operand_before_a_jump_nowhere HEAD "Start:\n\tWAIT 256\n\tGOTO Nowhere"
  "Error: parameter invalid.\nat line 163: \tWAIT 256")
zelt_make_error(first_of_two_wrong_operands HEAD "Start:\n\tWAIT 256\n\tWAIT 300"
  "Error: parameter invalid.\nat line 163: \tWAIT 256")
# A jump to a label that a later line defines is sound.
zelt_make_error(jump_forward_then_a_wrong_operand HEAD "Start:\n\tGOTO later\n\tWAIT 256\nLATER:"
  "Error: parameter invalid.\nat line 164: \tWAIT 256")
# The name as the GOTO line writes it; standard error names the lines that
# name the label, the first ten of them.
zelt_make_error(jump_to_event_label_never_defined HEAD "Other:\n\tGOTO START\t; only event lines name it"
  "Error: Label START has zero value.\nat line 163: \tGOTO START\t; only event lines name it"
  EXPECT_STDERR make/jump_to_a_label_never_defined.err)
# Ten lines are all named, the last behind "and": three event lines of
# Prog3 and seven GOTOs, the first of which stops the run.
zelt_make_error(label_named_on_ten_lines HEAD_PROGRAMS
  "Prog3:\nE0 Ten\nE1 Ten\nE2 Ten\nEVENTS:\nStart:\n\tGOTO Ten\n\tGOTO Ten\n\tGOTO Ten\n\tGOTO Ten\n\tGOTO Ten\n\tGOTO Ten\n\tGOTO Ten"
  "Error: Label Ten has zero value.\nat line 163: \tGOTO Ten"
  EXPECT_STDERR make/label_named_on_ten_lines.err)

# --- After the instructions: event labels no label line defines ----------

# "EVENTS:" is the last line, so no event label is defined.
zelt_make_error(events_label_on_the_last_line HEAD ""
  "Error: Label Start has zero value.")
# Unit 0 is checked first, its slots in slot order; the name is shown as
# first written, and standard error names the lines that name it.
set(HEAD_NEVER_DEFINED ${HEAD_UNITS} make/event_labels_never_defined.src)
zelt_make_error(event_label_never_defined HEAD_NEVER_DEFINED ""
  "Error: Label Ev_B has zero value." OLD_OUTPUT_HEX ${OLD} EXPECT_STDERR make/event_label_never_defined.err)

# --- The note behind an error ---------------------------------------------

# Standard error says, behind the message and its line, why the line is
# wrong and what to do: the command's operands, their range and the value
# written; a text that is no number, and why; an operand that is missing;
# the command names or labels nearest to a name that names none, by edit
# distance. The tail's second line, 163, holds the fault (where: that line
# as written, "-" for a message without a line).
function(zelt_make_note name tail message where note)
  set(expect "${message}")
  set(stderr "zeltmake: ${message}\n")
  if(NOT where STREQUAL "-")
    string(APPEND expect "\nat line 163: ${where}")
    string(APPEND stderr "zeltmake: at line 163: ${where}\n")
  endif()
  zelt_generated_file(stderr_file note_${name}.err "${stderr}zeltmake: ${note}\n")
  zelt_make_error(note_${name} HEAD "${tail}" "${expect}" EXPECT_STDERR ${stderr_file})
endfunction()
set(invalid "Error: parameter invalid.")
set(expected "Error: parameter expected.")
set(wait_takes "WAIT takes one operand from 0 to 255")
set(walk_takes "WALK_SHOW takes two operands from 0 to 255, apart by a comma")
zelt_make_note(above_255 "Start:\n\tWAIT 300" "${invalid}" "\tWAIT 300" "${wait_takes}; 300 is above 255")
zelt_make_note(below_0 "Start:\n\tWAIT -1" "${invalid}" "\tWAIT -1" "${wait_takes}; -1 is below 0")
zelt_make_note(past_16_bits "Start:\n\tWAIT 65537" "${invalid}" "\tWAIT 65537" "${wait_takes}; 65537 is above 255")
zelt_make_note(second_above_255_in_hex "Start:\n\tFLOAT_A 1,$100" "${invalid}" "\tFLOAT_A 1,$100"
  "FLOAT_A takes two operands from 0 to 255, apart by a comma; the second, $100 (256), is above 255")
zelt_make_note(blank_inside "Start:\n\tWAIT 200 5" "${invalid}" "\tWAIT 200 5"
  "${wait_takes}; \"200 5\" is no number: a blank stands in it, and operands stand apart by commas")
zelt_make_note(blank_before_comma "Start:\n\tWALK_SHOW 3 ,10" "${invalid}" "\tWALK_SHOW 3 ,10"
  "${walk_takes}; the first, 3, ends in a blank before its comma: remove the blank")
zelt_make_note(letter_behind_digit "Start:\n\tWAIT 5x" "${invalid}" "\tWAIT 5x"
  "${wait_takes}; 5x is no number: x is no decimal digit")
zelt_make_note(no_hex_digit "Start:\n\tWAIT $G0" "${invalid}" "\tWAIT $G0"
  "${wait_takes}; $G0 is no number: G is no hexadecimal digit (0 to 9, A to F)")
zelt_make_note(c_style_hex "Start:\n\tWAIT 0x8A" "${invalid}" "\tWAIT 0x8A"
  "${wait_takes}; 0x8A is no number: a hexadecimal number starts with $, as $8A")
zelt_make_note(c_style_hex_with_sign "Start:\n\tWAIT -0x8A" "${invalid}" "\tWAIT -0x8A"
  "${wait_takes}; -0x8A is no number: a hexadecimal number starts with $, as -$8A")
zelt_make_note(sign_alone "Start:\n\tWAIT +" "${invalid}" "\tWAIT +" "${wait_takes}; + is no number: it holds no digit")
zelt_make_note(no_operand "Start:\n\tSHOW" "${expected}" "\tSHOW"
  "SHOW takes one operand from 0 to 255; no operand is written")
zelt_make_note(second_missing "Start:\n\tWALK_SHOW 1" "${expected}" "\tWALK_SHOW 1" "${walk_takes}; the second is missing")
zelt_make_note(empty_between_commas "Start:\n\tWALK_SHOW 1,,2" "${expected}" "\tWALK_SHOW 1,,2"
  "${walk_takes}; the second is missing: nothing stands before its comma")
zelt_make_note(goto_alone "Start:\n\tGOTO" "${expected}" "\tGOTO"
  "GOTO takes one operand: the name of the label where the code goes on")
zelt_make_note(command_typo "Start:\n\tWIAT 5" "Error: Invalid command." "\tWIAT 5"
  "WIAT names no command; did you mean WAIT?")
zelt_make_note(command_far_from_every_name "Start:\n\tBOGUS 5" "Error: Invalid command." "\tBOGUS 5"
  "BOGUS names no command; man zeltmake lists the commands, each under three names")
zelt_make_note(label_typo "Start:\n\tGOTO Evnet_02E8\nEvent_02E8:\n\tGOTO Start" "Error: Label Evnet_02E8: not found."
  "\tGOTO Evnet_02E8" "no label line defines Evnet_02E8, which line 163 names; did you mean Event_02E8? If not, define it with a label line \"Evnet_02E8:\" in the EVENTS section")
# Two edits away: near to a long name, too far from one of a listing's.
zelt_make_note(label_two_edits_from_a_long_name "Start:\n\tGOTO Peasnt_Gold_Wlk\nPeasant_Gold_Walk:\n\tGOTO Start"
  "Error: Label Peasnt_Gold_Wlk: not found." "\tGOTO Peasnt_Gold_Wlk" "no label line defines Peasnt_Gold_Wlk, which line 163 names; did you mean Peasant_Gold_Walk? If not, define it with a label line \"Peasnt_Gold_Wlk:\" in the EVENTS section")
zelt_make_note(label_two_edits_from_a_short_name "Start:\n\tGOTO Event_0605\nEvent_0407:\n\tGOTO Start"
  "Error: Label Event_0605: not found." "\tGOTO Event_0605" "no label line defines Event_0605, which line 163 names; define it with a label line \"Event_0605:\" in the EVENTS section")
zelt_make_note(label_with_a_blank "Start:\n\tGOTO Start now" "Error: Label Start now: not found." "\tGOTO Start now"
  "a label name holds no blank: GOTO takes one name, and a comment starts with \";\"")
# Every event line names Start, which the source spells Strat.
zelt_make_note(event_label_typo "Strat:\n\tGOTO Strat" "Error: Label Start has zero value." "-"
  "no label line defines Start, which lines 143, 144, 145, 146, 147, 148, 149, 151, 152, 153 and 6 more name; did you mean Strat? If not, define it with a label line \"Start:\" in the EVENTS section")

# --- Standard error when standard output is a file -----------------------

# Every line of the message of a failed run, and its line context, goes to
# standard error as well, behind "zeltmake: ", and for a file that cannot
# be opened or created one line more names it and gives the system's
# reason; standard output is as it was. Relative names, so that standard
# error shows them as given. The usage text after a wrong command line goes
# there too.
zelt_make_error(standard_error_missing_source NO_PREFIX ""
  "Error: Cannot open source file." ARGS missing.src @OUTPUT@
  EXPECT_STDERR make/cannot_open_missing_source.err)
zelt_make_error(standard_error_folder_as_source NO_PREFIX ""
  "Error: Cannot open source file." ARGS . @OUTPUT@
  EXPECT_STDERR make/cannot_open_folder_as_source.err)
# A source that opens but cannot be read: the process's own memory, whose
# first page is mapped by no process.
if(EXISTS /proc/self/mem AND NOT CMAKE_CROSSCOMPILING)
  zelt_make_error(standard_error_source_that_cannot_be_read NO_PREFIX ""
    "Error: Cannot open source file." ARGS /proc/self/mem @OUTPUT@
    EXPECT_STDERR make/cannot_read_process_memory.err)
endif()
zelt_make_error(standard_error_output_in_missing_folder NO_PREFIX "; nothing but a comment"
  "Error: Cannot open output file." ARGS @INPUT@ mods/new.img
  EXPECT_STDERR make/cannot_create_in_missing_folder.err)
zelt_make_error(standard_error_folder_as_output HEAD "Start:\nGOTO Start"
  "Error: Cannot open output file." ARGS @INPUT@ .
  EXPECT_STDERR make/cannot_create_folder.err)
# The source under another name of the same file.
zelt_make_case(standard_error_source_named_as_output_from_here
  INPUT_PARTS ${HEAD} make/example_events.src
  INPUT_NAME script.src ARGS script.src ./script.src
  EXPECT make/cannot_open_output_file.out EXPECT_STDERR make/output_is_the_source.err EXIT 1 INPUT_KEPT)
zelt_make_error(standard_error_pass_1_error_and_its_line NO_PREFIX "PROGRAMS:"
  "Error: invalid line. \"UNITS:\" expected.\nat line 1: PROGRAMS:"
  EXPECT_STDERR make/units_expected_at_line_1.err)
zelt_make_error(standard_error_pass_2_error_and_its_line HEAD "Start:\n\tWAIT 256"
  "Error: parameter invalid.\nat line 163: \tWAIT 256" OLD_OUTPUT_HEX ${OLD}
  EXPECT_STDERR make/parameter_invalid_at_line_163.err)
zelt_make_error(standard_error_label_not_found_and_its_line HEAD "Start:\n\tGOTO x"
  "Error: Label x: not found.\nat line 163: \tGOTO x"
  EXPECT_STDERR make/label_x_not_found.err)
# The message of three lines ends in an empty one, which standard error
# leaves out.
zelt_make_error(standard_error_wrong_number_of_events HEAD_UNITS ""
  "Error: Wrong number of events for unit 0.\n7 events were expected, but 0 defined.\n"
  EXPECT_STDERR make/wrong_number_of_events_for_unit_0.err)
zelt_make_error(standard_error_message_without_a_line NO_PREFIX "; nothing but comments"
  "Error: Program for unit 0 not defined."
  EXPECT_STDERR make/program_for_unit_0_not_defined.err)
zelt_add_golden(zeltmake standard_error_usage_after_a_wrong_command_line
  EXPECT make/usage.out EXPECT_STDERR make/usage.err EXIT 1)

# --- The global events' places --------------------------------------------

# After a successful run zeltmake checks that the source's labels named as
# zeltlist names global events stand 16, 10 and 6 bytes before the end of
# the image, or without such labels that a label line of the EVENTS
# section starts a block there; where not, it names the labels and their
# lines, or the places, in one warning on standard error, and still writes
# the image and exits with 0. Each row:
# case name | tail behind the head (from line 162) | expected image |
# expected standard error ("-": nothing).
foreach(row IN ITEMS
    # The listing's layout, labels named freely: no warning.
    "labels_named_freely_at_the_places|Start:\nGOTO Start\nA:\nWALK_SHOW 1,2\nGOTO Start\nB:\nSOUND\nGOTO Start\nC:\nWAIT 10\nSHOOT\nGOTO Start|minimal_example|-"
    # The example's bytes, but no label line at the places.
    "same_bytes_without_label_lines_at_the_places|Start:\nGOTO Start\nWALK_SHOW 1,2\nGOTO Start\nSOUND\nGOTO Start\nWAIT 10\nSHOOT\nGOTO Start|minimal_example|global_events_without_label_lines"
    # A last block one byte longer: the three blocks start one byte early.
    "last_global_block_one_byte_longer|Start:\nGOTO Start\nGlobal_013F:\nWALK_SHOW 1,2\nGOTO Start\nGlobal_0145:\nSOUND\nGOTO Start\nGlobal_0149:\nWAIT 10\nSHOOT\nSHOOT\nGOTO Start|make_last_global_block_one_byte_longer|global_labels_missed_by_one_byte"
    # One last block of 17 bytes that starts one byte before the first place.
    "last_block_of_17_bytes|Start:\nGOTO Start\nLast:\nSOUND\nWALK_SHOW 1,2\nGOTO Start\nSOUND\nGOTO Start\nWAIT 10\nSHOOT\nGOTO Start|make_global_events_one_byte_late|global_events_missed_by_one_byte"
    # The same bytes in three blocks: only the first place starts none.
    "first_global_block_one_byte_longer|Start:\nGOTO Start\nFirst:\nSOUND\nWALK_SHOW 1,2\nGOTO Start\nSecond:\nSOUND\nGOTO Start\nThird:\nWAIT 10\nSHOOT\nGOTO Start|make_global_events_one_byte_late|first_global_event_missed"
    )
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 tail)
  list(GET row 2 image)
  list(GET row 3 stderr)
  zelt_crlf_lines(tail "${tail}")
  zelt_generated_file(tail_file global_places_${what}.src "${tail}")
  if(stderr STREQUAL "-")
    set(stderr_check CHECK_STDERR)
  else()
    set(stderr_check EXPECT_STDERR make/${stderr}.err)
  endif()
  zelt_make_case(global_places_${what}
    INPUT_PARTS ${HEAD} ${tail_file}
    IMAGE_HEX images/${image}.hex ${stderr_check} EXIT 0)
endforeach()

# --- Text that the image leaves out -----------------------------------------

# Text behind the last operand that a command takes is not assembled: the
# image is that of the example, and each such line is warned of.
zelt_crlf_lines(ignored_text_tail
  "Start:\nGOTO Start\nA:\nWALK_SHOW 1,2,3\nGOTO Start\nB:\nSOUND 5\nGOTO Start\nC:\nWAIT 10\nSHOOT\nGOTO Start")
zelt_generated_file(ignored_text_file text_behind_the_operands.src "${ignored_text_tail}")
zelt_make_case(text_behind_the_last_operand_is_ignored_with_a_warning
  INPUT_PARTS ${HEAD} ${ignored_text_file}
  IMAGE_HEX images/minimal_example.hex EXPECT_STDERR make/text_behind_the_last_operand.err EXIT 0)

# --- Standard output on a terminal ----------------------------------------

# The message is shown there once, and standard error gets only what the
# message cannot say (the file's note, what is wrong with the line); the
# warning on the global events goes there all the same.
zelt_terminal_case(zeltmake terminal_error_shows_only_the_file_note ARGS missing.src @OUTPUT@
  SHOWN "Error: Cannot open source file." EXIT 1 EXPECT_STDERR make/terminal_error_shows_only_the_file_note.err)
zelt_generated_file(terminal_error_tail terminal_invalid_command.src "Start:\r\n\tWAITX 5\r\n")
zelt_terminal_case(zeltmake terminal_error_and_its_line_stay_off_standard_error
  INPUT_PARTS ${HEAD} ${terminal_error_tail} ARGS @INPUT@ @OUTPUT@
  SHOWN "at line 163: " EXIT 1 EXPECT_STDERR make/terminal_invalid_command_note.err)
zelt_terminal_case(zeltmake terminal_warning_on_standard_error
  INPUT_PARTS ${HEAD} make/example_events.src ARGS @INPUT@ @OUTPUT@
  EXPECT_STDERR make/global_events_without_label_lines.err EXIT 0)

# A file of the wrong kind gets a note on what it is: an image, a source
# saved as UTF-16 (as Windows PowerShell 5 saves what > redirects), with a
# byte order mark or without one.
zelt_terminal_case(zeltmake terminal_note_on_an_image_given_as_source
  INPUT_FILE ${PROJECT_SOURCE_DIR}/samples/units.img ARGS @INPUT@ @OUTPUT@
  EXPECT_STDERR make/note_on_an_image_given_as_source.err EXIT 1)
foreach(source IN ITEMS saved_as_utf16 saved_as_utf16_without_a_mark)
  zelt_terminal_case(zeltmake terminal_note_on_a_source_${source}
    INPUT_FILE ${ZELT_GOLDEN_DIR}/make/${source}.src ARGS @INPUT@ @OUTPUT@
    EXPECT_STDERR make/note_on_a_source_saved_as_utf16.err EXIT 1)
endforeach()

# --- Standard output that cannot be written -------------------------------

# A message that cannot be written ends the run with exit code 1 and says so
# on standard error; a successful run writes nothing, so nothing fails.
if(EXISTS /dev/full AND NOT CMAKE_CROSSCOMPILING)
  zelt_generated_file(invalid_command_tail invalid_command_tail.src "Start:\r\n\tWAITX 5\r\n")
  zelt_make_case(standard_output_full_error_message
    INPUT_PARTS ${HEAD} ${invalid_command_tail} STDOUT_TO /dev/full
    EXPECT_STDERR make/invalid_command_then_cannot_write.err EXIT 1 NO_OUTPUT)
  zelt_add_golden(zeltmake standard_output_full_usage STDOUT_TO /dev/full
    EXPECT_STDERR make/usage_then_cannot_write.err EXIT 1)
  zelt_make_case(standard_output_full_success_writes_nothing
    INPUT_PARTS ${HEAD} make/example_events_with_global_labels.src STDOUT_TO /dev/full CHECK_STDERR
    IMAGE_HEX images/minimal_example.hex EXIT 0)
endif()

# --- Conflicts that a merge left ----------------------------------------------

# A marker line of a merge's conflict, in any section and as long as a
# repository's conflict-marker-size makes it, stops the run at its line,
# before what the sides say there; signs that a word follows without a
# blank are no marker, and read as before.
zelt_make_error(conflict_marker_in_the_events HEAD "Start:\n<<<<<<< OURS\n\tGOTO Start\n=======\n\tGOTO Nowhere\n>>>>>>> THEIRS"
  "Error: a merge conflict is not resolved.\nat line 163: <<<<<<< OURS"
  EXPECT_STDERR make/conflict_marker_in_the_events.err)
zelt_make_error(long_conflict_marker_in_the_units UNITS_LABEL "U0 Prog7\n=========\nU1 Prog7"
  "Error: a merge conflict is not resolved.\nat line 3: =========")
zelt_make_error(signs_without_a_blank_are_no_marker HEAD "Start:\n<<<<<<<OURS"
  "Error: Invalid command.\nat line 163: <<<<<<<OURS")
