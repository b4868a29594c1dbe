# Golden cases of zeltlist. Expected output is joined from hand-written
# fragments: the fixed section headings, and the unit, program and event
# lines of each image.
set(EXAMPLE_SECTIONS_1_2 list/units_heading.out list/minimal_example_units.out
                         list/programs_heading.out list/minimal_example_programs.out)

zelt_list_case(minimal_example_lists_in_full
  INPUT_HEX images/minimal_example.hex
  EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/minimal_example_events.out
  EXIT 0)

# The header words are never read.
zelt_list_case(header_words_changed_list_the_same
  INPUT_HEX images/header_words_changed.hex
  EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/minimal_example_events.out
  EXIT 0)

# --- Command line and opening the image -------------------------------------

# No argument at all: zelt_list_case would supply the input.
zelt_add_golden(zeltlist usage_without_argument
  EXPECT list/usage.out
  EXIT 1)

zelt_list_case(usage_with_two_arguments
  INPUT_HEX images/minimal_example.hex
  ARGS @INPUT@ @INPUT@
  EXPECT list/usage.out
  EXIT 1)

# --help or -h alone prints the usage and what the program is, --version
# its name and the project's version, and neither writes to standard error.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/golden_list_version.out "zeltlist ${PROJECT_VERSION}\r\n")
file(RELATIVE_PATH list_version_out ${ZELT_GOLDEN_DIR} ${CMAKE_CURRENT_BINARY_DIR}/golden_list_version.out)
# The help names the manual as the package ships it.
if(WIN32)
  set(list_help_line list/help_line_windows.out)
else()
  set(list_help_line list/help_line.out)
endif()
foreach(row IN ITEMS "long|--help" "short|-h")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 option)
  zelt_list_case(help_option_${what} ARGS ${option}
    EXPECT list/usage.out ${list_help_line} CHECK_STDERR EXIT 0)
endforeach()
zelt_list_case(version_option ARGS --version EXPECT ${list_version_out} CHECK_STDERR EXIT 0)

# Any other word list is as before: options with a second word are two
# names, "-help" names a file, and so does "./--help", the way to an image
# called --help, whether it is missing or there.
zelt_list_case(help_option_with_a_second_word_is_usage ARGS --help --version
  EXPECT list/usage.out EXIT 1)
zelt_list_case(single_dash_help_names_a_file ARGS -help
  EXPECT list/cannot_open_dash_help.out EXIT 1)
zelt_list_case(missing_file_named_dash_dash_help ARGS ./--help
  EXPECT list/cannot_open_dot_slash_help.out EXPECT_STDERR list/cannot_open_dot_slash_help.err EXIT 1)
zelt_list_case(image_named_dash_dash_help_lists
  INPUT_HEX images/minimal_example.hex INPUT_NAME --help ARGS ./--help
  EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/minimal_example_events.out
  CHECK_STDERR EXIT 0)

# Relative names, so that the message shows them exactly as given.
zelt_list_case(cannot_open_missing_file
  ARGS missing/none.img
  EXPECT list/cannot_open_missing.out
  EXIT 1)

zelt_list_case(cannot_open_folder
  ARGS .
  EXPECT list/cannot_open_folder.out
  EXIT 1)

# The message is cut to its first 255 characters: a name of 222 characters
# fits with its quotes and full stop, one of 223 loses the full stop, one of
# 300 loses its end and the closing quote.
string(REPEAT 0123456789 22 digits220)
string(REPEAT x 54 x54)
set(name_222 ${digits220}ab)
set(name_223 ${digits220}abc)
set(name_300 ${digits220}abcdefghijklmnopqrstuvwxyz${x54})
foreach(length 222 223 300)
  zelt_list_case(cannot_open_name_of_${length}_characters
    ARGS ${name_${length}}
    EXPECT list/cannot_open_name_${length}.out
    EXIT 1)
endforeach()

# Refused before anything is printed; 65535 bytes are read (largest_image).
zelt_list_case(image_of_65536_bytes_too_large
  INPUT_HEX images/too_large.hex
  EXPECT list/input_file_too_large.out
  EXIT 1)

# --- UNITS and PROGRAMS sections --------------------------------------------

zelt_list_case(empty_image_has_no_unit_table
  INPUT_HEX images/empty.hex
  EXPECT list/units_heading.out list/error_reading_input_file.out
  EXIT 1)

zelt_list_case(unit_table_cut_after_five_units
  INPUT_HEX images/unit_table_cut_at_11.hex
  EXPECT list/units_heading.out list/units_0_to_4.out list/error_reading_input_file.out
  EXIT 1)

zelt_list_case(unit_table_cut_in_its_last_entry
  INPUT_HEX images/unit_table_cut_at_277.hex
  EXPECT list/units_heading.out list/units_0_to_137.out list/error_reading_input_file.out
  EXIT 1)

# The first program starts past the end of an image of the unit table alone
# (278 bytes), at the end of the image, or lacks its last byte: its label
# and names lines, then the message.
foreach(image unit_table_alone program_at_end program_cut_by_end)
  zelt_list_case(${image}
    INPUT_HEX images/${image}.hex
    EXPECT list/units_heading.out list/minimal_example_units.out list/programs_heading.out
           list/example_prog_011C_names.out list/error_reading_input_file.out
    EXIT 1)
endforeach()

zelt_list_case(units_0_and_105_cannot_share_a_program
  INPUT_HEX images/units_0_and_105_share.hex
  EXPECT list/units_heading.out list/units_0_and_105_share_units.out list/programs_heading.out
         list/units_0_and_105_share_programs.out
  EXIT 1)

# Names lines of exactly 70 characters with the next name (not wrapped) and of
# 71 (wrapped); programs come in the order of their offsets.
zelt_list_case(names_lines_wrap_beyond_70_characters
  INPUT_HEX images/names_wrap.hex
  EXPECT list/units_heading.out list/names_wrap_units.out list/programs_heading.out
         list/names_wrap_programs.out list/events_heading.out list/minimal_example_events.out
  EXIT 0)

# Event pointers one byte before the global area (Event_), at its start and
# one byte into it (Global_ in every place they are printed).
zelt_list_case(event_pointers_near_the_global_area
  INPUT_HEX images/event_pointers_near_end.hex
  EXPECT list/units_heading.out list/minimal_example_units.out list/programs_heading.out
         list/example_programs_7_and_6.out list/example_prog_0136_names.out
         list/near_end_prog_0136_events.out
         list/events_heading.out list/event_pointers_near_end_events.out
  EXIT 0)

# The last event pointer of the last program ends in the last byte of the
# image: the pointers read in full, and their six bytes are also the code of
# the third global event.
zelt_list_case(event_pointers_end_with_the_image
  INPUT_HEX images/event_pointers_end_with_the_image.hex
  EXPECT list/units_heading.out list/event_pointers_end_with_the_image_units.out
         list/programs_heading.out list/example_programs_7_and_6.out
         list/event_pointers_end_with_the_image_prog_020A.out
         list/events_heading.out list/event_pointers_end_with_the_image_events.out
  EXIT 0)

# A pointer past the end is listed as Global_, then the scanner cannot read it.
zelt_list_case(event_pointer_at_image_size
  INPUT_HEX images/event_pointer_at_image_size.hex
  EXPECT list/units_heading.out list/minimal_example_units.out list/programs_heading.out
         list/example_programs_7_and_6.out list/example_prog_0136_names.out
         list/image_size_prog_0136_events.out
         list/events_heading.out list/error_invalid_input_file.out
  EXIT 1)

# --- EVENTS section ---------------------------------------------------------

# Damage the scanner meets: nothing of the EVENTS body is printed.
foreach(image run_without_goto goto_cut_after_opcode goto_cut_after_low_byte
              scanner_meets_opcode_above_15 goto_to_image_size)
  zelt_list_case(${image}
    INPUT_HEX images/${image}.hex
    EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/error_invalid_input_file.out
    EXIT 1)
endforeach()

# Every opcode with its name and blanks, operands 0 and 255, GOTOs to event,
# global and plain labels, and blocks that end at a label without a GOTO line.
zelt_list_case(all_opcodes_list_with_their_names
  INPUT_HEX images/all_opcodes.hex
  EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/all_opcodes_events.out
  EXIT 0)

zelt_list_case(image_of_65535_bytes_lists_in_full
  INPUT_HEX images/largest_image.hex
  EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/largest_image_events.out
  EXIT 0)

# Damage only the listing meets: a jump into the middle of an instruction
# whose bytes from there on decode into an opcode above 15, a GOTO to an
# unlabelled offset, or a run past the end.
foreach(image listing_meets_opcode_above_15 jump_label_not_found
              listing_runs_past_end_inside_instruction
              listing_runs_past_end_between_instructions)
  zelt_list_case(${image}
    INPUT_HEX images/${image}.hex
    EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/${image}_events.out
    EXIT 1)
endforeach()

# The bytes 40 and FF (hexadecimal) there, far above the last opcode. A
# listing that took such a byte for an opcode would read its tables past
# their end and stop as well, at an instruction that seems to run past the
# end of the image: the note on standard error names the byte.
foreach(byte 40 FF)
  zelt_list_case(listing_meets_byte_${byte}_as_opcode
    INPUT_HEX images/listing_meets_byte_${byte}_as_opcode.hex INPUT_NAME listing.img ARGS listing.img
    EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/listing_meets_byte_${byte}_as_opcode_events.out
    EXPECT_STDERR list/listing_meets_byte_${byte}_as_opcode.err
    EXIT 1)
endforeach()

# --- Standard error when standard output is a file -------------------------

# Every line of the message of a failed run goes to standard error as well,
# behind "zeltlist: ", and for a file that cannot be opened one line more
# names it and gives the system's reason; standard output is as it was. The
# usage text after a wrong command line goes there too.
function(zelt_list_stderr_case name stderr)
  zelt_list_case(standard_error_${name} EXPECT_STDERR list/${stderr}.err EXIT 1 ${ARGN})
endfunction()
zelt_list_stderr_case(missing_file cannot_open_missing
  ARGS missing/none.img EXPECT list/cannot_open_missing.out)
zelt_list_stderr_case(folder cannot_open_folder
  ARGS . EXPECT list/cannot_open_folder.out)
# A file that opens but cannot be read: the process's own memory, whose
# first page is mapped by no process.
if(EXISTS /proc/self/mem AND NOT CMAKE_CROSSCOMPILING)
  zelt_list_stderr_case(file_that_cannot_be_read cannot_read_process_memory
    ARGS /proc/self/mem EXPECT list/units_heading.out list/error_reading_input_file.out)
endif()
# A file that does not list gets a note on what in it is no part of an
# image.
zelt_list_stderr_case(empty_image empty_file_is_no_script_image
  INPUT_HEX images/empty.hex INPUT_NAME empty.img ARGS empty.img
  EXPECT list/units_heading.out list/error_reading_input_file.out)
zelt_list_stderr_case(image_too_large input_file_too_large
  INPUT_HEX images/too_large.hex EXPECT list/input_file_too_large.out)
# A source too large for an image gets its note all the same: the listing
# of an image is many times its size (here the sample's, three times over:
# 84 KB).
set(sample_source ../../samples/units.src)
zelt_list_stderr_case(source_too_large_for_an_image note_on_a_source_too_large_for_an_image
  INPUT_PARTS ${sample_source} ${sample_source} ${sample_source} INPUT_NAME big.src ARGS big.src
  EXPECT list/input_file_too_large.out)
zelt_list_stderr_case(invalid_input_file code_runs_past_the_end
  INPUT_HEX images/run_without_goto.hex INPUT_NAME damaged.img ARGS damaged.img
  EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/error_invalid_input_file.out)
# A message of two lines is two lines there.
zelt_list_stderr_case(units_sharing_a_program units_0_and_105_share
  INPUT_HEX images/units_0_and_105_share.hex INPUT_NAME shared.img ARGS shared.img
  EXPECT list/units_heading.out list/units_0_and_105_share_units.out list/programs_heading.out
         list/units_0_and_105_share_programs.out)
zelt_list_stderr_case(jump_label_not_found jump_label_not_found
  INPUT_HEX images/jump_label_not_found.hex
  EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/jump_label_not_found_events.out)
zelt_add_golden(zeltlist standard_error_usage_after_a_wrong_command_line
  EXPECT list/usage.out EXPECT_STDERR list/usage.err EXIT 1)
# A command line that misuses -o gets the usage of -o there in place of
# the usage that recommends redirection; standard output is as it was.
# Each row: case name | the words.
foreach(row IN ITEMS "without_a_file|units.img;-o" "long_without_an_image|--output;units.src"
                     "with_two_files|units.img;-o;a.src;b.src")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(SUBLIST row 1 -1 words)
  zelt_add_golden(zeltlist standard_error_usage_after_output_option_${what}
    ARGS ${words} EXPECT list/usage.out EXPECT_STDERR list/usage_of_the_output_option.err EXIT 1)
endforeach()

# With standard output on a terminal the message is shown there once, and
# only the file's note goes to standard error; so does the usage of -o
# after a command line that misuses it.
zelt_terminal_case(zeltlist terminal_usage_of_the_output_option ARGS units.img -o
  SHOWN "Usage: ZELTLIST <entry-278-file>" EXPECT_STDERR list/usage_of_the_output_option.err EXIT 1)
zelt_terminal_case(zeltlist terminal_error_shows_only_the_file_note ARGS missing/none.img
  SHOWN "Error: Cannot open input file \"missing/none.img\"." EXIT 1
  EXPECT_STDERR list/terminal_error_shows_only_the_file_note.err)

# A source given to zeltlist gets a note that it is one, saved as UTF-16
# or not; UTF-16 is told by its byte order mark or, without one, by the
# NUL in every second byte of the first line.
zelt_terminal_case(zeltlist terminal_note_on_a_source_given_as_image
  INPUT_FILE ${PROJECT_SOURCE_DIR}/samples/units.src ARGS @INPUT@
  EXPECT_STDERR list/note_on_a_source_given_as_image.err EXIT 1)
foreach(source IN ITEMS saved_as_utf16 saved_as_utf16_without_a_mark)
  zelt_terminal_case(zeltlist terminal_note_on_a_source_${source}
    INPUT_FILE ${ZELT_GOLDEN_DIR}/make/${source}.src ARGS @INPUT@
    EXPECT_STDERR list/note_on_a_source_saved_as_utf16.err EXIT 1)
endforeach()

# A file longer than it says it is (a device) is read one byte past the
# largest image, no further.
if(EXISTS /dev/zero AND NOT CMAKE_CROSSCOMPILING)
  zelt_list_case(endless_file_is_too_large ARGS /dev/zero EXPECT list/input_file_too_large.out EXIT 1)
endif()

# --- Standard output that cannot be written ---------------------------------

# A full disk on standard output ends with exit code 1 and a message on
# standard error. run_case.cmake captures standard output, so this runs apart.
if(EXISTS /dev/full AND NOT CMAKE_CROSSCOMPILING)
  set(full_dir ${CMAKE_CURRENT_BINARY_DIR}/golden/zeltlist/standard_output_full)
  add_test(NAME zeltlist.standard_output_full_exits_1
           COMMAND sh -c "mkdir -p \"$1\" && \"$2\" \"$3\" \"$1/image\" && \
{ \"$4\" \"$1/image\" >/dev/full 2>\"$1/stderr\"; test $? -eq 1 && test -s \"$1/stderr\"; }"
                   sh ${full_dir} $<TARGET_FILE:hex2bin>
                   ${ZELT_GOLDEN_DIR}/images/minimal_example.hex $<TARGET_FILE:zeltlist>)

  # The exact message, once, whether the listing fails at its end (a short
  # one), in the middle (the listing of the largest image is written in
  # many pieces) or an error message cannot be written.
  foreach(row IN ITEMS "minimal_example|images/minimal_example.hex"
                       "image_of_65535_bytes|images/largest_image.hex")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 what)
    list(GET row 1 image)
    zelt_list_case(standard_output_full_listing_${what}
      INPUT_HEX ${image} STDOUT_TO /dev/full
      EXPECT_STDERR list/cannot_write_standard_output.err EXIT 1)
  endforeach()
  zelt_list_case(standard_output_full_error_message ARGS missing/none.img
    STDOUT_TO /dev/full EXPECT_STDERR list/cannot_open_missing_then_cannot_write.err EXIT 1)
endif()

# --- The graph of events' code (--dot) --------------------------------------

# One event: the blocks it reaches under their labels, a dashed edge where a
# block runs on into the next, the loop's GOTO, and the blocks that the
# first event of units 110..138 runs too. One unit: an entry for each start
# of its events.
zelt_list_case(dot_one_event_falls_into_a_shared_loop
  INPUT_HEX images/graph_loop_with_a_shared_tail.hex ARGS --dot @INPUT@ 0 E0
  EXPECT list/dot_unit_0_event_0.out CHECK_STDERR EXIT 0)
zelt_list_case(dot_events_of_one_unit
  INPUT_HEX images/graph_loop_with_a_shared_tail.hex ARGS --dot @INPUT@ U110
  EXPECT list/dot_unit_110.out CHECK_STDERR EXIT 0)
# Every event: each start's entry names its runs, and a block that more
# than one start reaches names them all.
zelt_list_case(dot_every_event_with_its_blocks_shared
  INPUT_HEX images/graph_loop_with_a_shared_tail.hex ARGS --dot @INPUT@
  EXPECT list/dot_every_event.out EXIT 0)
# An event given by its number, by its name as the graph's title gives it,
# or by either in lower case, is the same event. Each row: case name |
# unit word | event word.
foreach(row IN ITEMS "by_number|0|0" "in_lower_case|u0|e0" "by_name|0|AfterDie" "by_name_in_lower_case|0|afterdie")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 unit)
  list(GET row 2 event)
  zelt_list_case(dot_event_${what}
    INPUT_HEX images/graph_loop_with_a_shared_tail.hex ARGS --dot @INPUT@ ${unit} ${event}
    EXPECT list/dot_unit_0_event_0.out EXIT 0)
endforeach()

zelt_list_case(dot_no_such_unit
  INPUT_HEX images/graph_loop_with_a_shared_tail.hex ARGS --dot @INPUT@ 139 E0
  EXPECT list/dot_no_unit_139.out EXIT 1)
# An event past the unit's count, by number or by name, and a name that no
# event has (the name whole, not its start). Each row: case name | unit
# word | event word | expected message.
foreach(row IN ITEMS "of_the_unit|110|E3|dot_unit_110_has_no_event_3"
                     "of_the_unit_by_name|110|Move|dot_unit_110_has_no_event_move"
                     "by_that_name|0|Dies|dot_unit_0_has_no_event_dies")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 unit)
  list(GET row 2 event)
  list(GET row 3 message)
  zelt_list_case(dot_no_such_event_${what}
    INPUT_HEX images/graph_loop_with_a_shared_tail.hex ARGS --dot @INPUT@ ${unit} ${event}
    EXPECT list/${message}.out EXIT 1)
endforeach()
# A damaged image gets the listing's message and notes, without the listing.
zelt_list_stderr_case(dot_of_a_damaged_image code_runs_past_the_end
  INPUT_HEX images/run_without_goto.hex INPUT_NAME damaged.img ARGS --dot damaged.img
  EXPECT list/error_invalid_input_file.out)
# A file of text in the image's place gets only the note on what it is:
# the message of its listing would be about letters read as offsets. Each
# row: case name | the file | its note.
foreach(row IN ITEMS "a_source|../../samples/units.src|note_on_a_source_given_as_image"
                     "a_source_saved_as_utf16|make/saved_as_utf16.src|note_on_a_source_saved_as_utf16")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 file)
  list(GET row 2 note)
  zelt_list_case(dot_of_${what}_gives_only_its_note
    INPUT_PARTS ${file} INPUT_NAME input ARGS --dot input 0 E1 EXPECT_STDERR list/${note}.err EXIT 1)
endforeach()
zelt_list_case(dot_without_an_image_is_usage ARGS --dot EXPECT list/usage.out EXIT 1)

# A graph of more blocks than Graphviz's dot lays out in a few seconds
# (2,000) gets a warning on standard error that says how many it has;
# standard output is the graph all the same. The image: unit 0's first
# event runs into a chain of GOTOs, each to the next block and the last
# back to the first, and every other event idles at 013C.
function(zelt_hex4 result value)
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(TOUPPER "${hex}" hex)
  string(LENGTH "${hex}" length)
  while(length LESS 4)
    string(PREPEND hex 0)
    math(EXPR length "${length} + 1")
  endwhile()
  set(${result} ${hex} PARENT_SCOPE)
endfunction()

# Writes the image description of a chain of `blocks` blocks and the
# graph of unit 0's first event that it draws; gives their names relative
# to the golden folder.
function(zelt_goto_chain blocks image_var dot_var)
  string(CONCAT image "@0000 w011C*105\n@00D2 w012A*5\n@00DC w0136*29\n@0116 w0116 w006E w001D\n"
            "@011C w013F w013C*6\n@012A w013C*6\n@0136 w013C*3\n@013C 03 w013C\n")
  string(CONCAT dot "digraph \"U0 Footman, E0 AfterDie\" {\n  label=\"U0 Footman, E0 AfterDie: run by U0-U104 E0\\l\";\n"
          "  labelloc=t;\n  labeljust=l;\n  node [shape=box, fontname=\"monospace\"];\n"
          "  entry0 [shape=plaintext, label=\"E0 AfterDie\\l\"];\n  entry0 -> \"Event_013F\" [style=bold];\n")
  set(edges "")
  math(EXPR last "${blocks} - 1")
  foreach(block RANGE ${last})
    math(EXPR at "319 + 3 * ${block}")
    math(EXPR next "${at} + 3")
    if(block EQUAL last)
      set(next 319)
    endif()
    zelt_hex4(at_hex ${at})
    zelt_hex4(next_hex ${next})
    string(APPEND image "03 w${next_hex}\n")
    set(name Label_${at_hex})
    if(block EQUAL 0)
      set(name Event_013F)
    endif()
    set(target Label_${next_hex})
    if(block EQUAL last)
      set(target Event_013F)
    endif()
    string(APPEND dot "  \"${name}\" [label=\"${name}:\\l  GOTO        ${target}\\l\"];\n")
    string(APPEND edges "  \"${name}\" -> \"${target}\" [label=\"GOTO\"];\n")
  endforeach()
  string(APPEND image "06 01 02 03 w013C\n0A 03 w013C\n01 0A 0B 03 w013C\n")
  zelt_generated_file(image_file goto_chain_of_${blocks}_blocks.hex "${image}")
  zelt_generated_file(dot_file goto_chain_of_${blocks}_blocks.out "${dot}${edges}}\n")
  set(${image_var} ${image_file} PARENT_SCOPE)
  set(${dot_var} ${dot_file} PARENT_SCOPE)
endfunction()

zelt_goto_chain(2000 chain_image chain_dot)
zelt_list_case(dot_of_2000_blocks_without_a_warning
  INPUT_HEX ${chain_image} ARGS --dot @INPUT@ 0 E0
  EXPECT ${chain_dot} CHECK_STDERR EXIT 0)
zelt_goto_chain(2001 chain_image chain_dot)
zelt_list_case(dot_of_2001_blocks_warns_that_dot_takes_long
  INPUT_HEX ${chain_image} ARGS --dot @INPUT@ 0 E0
  EXPECT ${chain_dot} EXPECT_STDERR list/dot_of_2001_blocks.err EXIT 0)

# --- Labels by meaning (--names) ----------------------------------------------

# A block is named by the first unit and event whose code reaches it: the
# block that Die runs into and Attack and Corpse's Die share is Footman's
# Die's second, the loop's second block Footman's Move's, which Peasant
# with Wood's Die jumps into; the units that share Footman's program all
# name it so, and the unit name's blanks become '_'.
set(NAMES_BY_MEANING list/units_heading.out list/names_by_meaning_units.out list/programs_heading.out
                     list/names_by_meaning_programs.out list/events_heading.out list/names_by_meaning_events.out)
zelt_list_case(names_by_meaning
  INPUT_HEX images/names_by_meaning.hex ARGS --names @INPUT@
  EXPECT ${NAMES_BY_MEANING} EXIT 0)

# git log -p through zeltlist --names as textconv: two instructions put into
# one event are the only lines shown.
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  add_test(NAME zeltlist.names_inside_git
           COMMAND sh ${ZELT_GOLDEN_DIR}/names_in_git.sh ${CMAKE_CURRENT_BINARY_DIR}/golden_work/names_in_git
                   $<TARGET_FILE:zeltlist> $<TARGET_FILE:zeltmake> ${PROJECT_SOURCE_DIR}/samples/units.img)
  set_tests_properties(zeltlist.names_inside_git PROPERTIES SKIP_RETURN_CODE 77)
endif()

# --names-from: an old source whose Corpse's Die shows another picture. Its
# other blocks run the same code in the image and keep their names, the
# comment lines above them and the comments behind their lines; Corpse's
# Die is new and named by meaning. Standard error counts what was kept.
zelt_list_case(names_from_an_old_source_keep_its_names_where_the_code_is_the_same
  INPUT_HEX images/names_by_meaning.hex ARGS --names-from old.src @INPUT@
  SECOND_INPUT_NAME old.src
  SECOND_INPUT_PARTS list/units_heading.out list/names_by_meaning_units.out list/programs_heading.out
                     list/names_from_old_programs.src list/events_heading.out list/names_from_old_events.src
  EXPECT list/units_heading.out list/names_by_meaning_units.out list/programs_heading.out
         list/names_by_meaning_programs.out list/events_heading.out list/names_from_old_events.out
  EXPECT_STDERR list/names_from_old.err EXIT 0)
# An old source that does not assemble: zeltmake's message, and no listing.
zelt_list_case(names_from_an_old_source_that_does_not_assemble
  INPUT_HEX images/names_by_meaning.hex ARGS --names-from old.src @INPUT@
  SECOND_INPUT_NAME old.src SECOND_INPUT_PARTS list/names_from_not_a_source.src
  EXPECT list/names_from_not_a_source.out EXPECT_STDERR list/names_from_not_a_source.err EXIT 1)
