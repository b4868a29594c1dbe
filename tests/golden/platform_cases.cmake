# What differs between the platforms, run the same everywhere: names with
# letters beyond ASCII and with blanks reach the programs as one argument and
# open their files, and an existing image is replaced.
set(PLATFORM_EXAMPLE_LISTING
    list/units_heading.out list/minimal_example_units.out
    list/programs_heading.out list/minimal_example_programs.out
    list/events_heading.out list/minimal_example_events.out)

zelt_list_case(image_named_with_umlaut_lists
  INPUT_HEX images/minimal_example.hex
  INPUT_NAME "bild-ü.img"
  EXPECT ${PLATFORM_EXAMPLE_LISTING}
  EXIT 0)

# A relative name, so the message shows it exactly as given.
zelt_list_case(missing_image_named_with_blank_and_umlaut
  ARGS "fehlt ä.img"
  EXPECT platform/missing_image_with_blank_and_umlaut.out
  EXIT 1)

# The listing of the example is a source that assembles into the example.
zelt_make_case(source_and_image_named_with_umlauts_replace_old_image
  INPUT_PARTS ${PLATFORM_EXAMPLE_LISTING}
  INPUT_NAME "quelle-ö.src"
  OUTPUT_NAME "bild-ü.img"
  REPLACED_OUTPUT_HEX images/minimal_example_stale.hex
  IMAGE_HEX images/minimal_example.hex
  EXIT 0)

# Standard input as a pipe (`cat input | program /dev/stdin`), which tells
# no size and gives its bytes in pieces: each program reads it to its end,
# or one byte past the largest image where an image is read. The sources
# are far longer than the first piece of a read.
if(EXISTS /dev/stdin AND NOT CMAKE_CROSSCOMPILING)
  zelt_list_case(image_from_a_pipe_lists_in_full PIPE_INPUT ARGS /dev/stdin
    INPUT_HEX images/largest_image.hex
    EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/largest_image_events.out
    EXIT 0)
  zelt_list_case(image_from_a_pipe_too_large PIPE_INPUT ARGS /dev/stdin
    INPUT_HEX images/too_large.hex
    EXPECT list/input_file_too_large.out
    EXIT 1)
  zelt_make_case(source_from_a_pipe_is_read_whole PIPE_INPUT ARGS /dev/stdin @OUTPUT@
    INPUT_PARTS ${HEAD_MANY_SOUNDS} ${last_goto}
    IMAGE_HEX images/make_largest_image.hex
    EXIT 0)
  # The example's listing with 140,000 bytes of empty lines behind its
  # units: a source from its first line, read on past the first piece.
  zelt_diff_case(source_from_a_pipe_is_read_whole PIPE_INPUT ARGS /dev/stdin new.img
    OLD_PARTS list/units_heading.out list/minimal_example_units.out ${HEAD_EMPTY_LINES}
              list/programs_heading.out list/minimal_example_programs.out
              list/events_heading.out list/minimal_example_events.out
    NEW_HEX images/minimal_example.hex
    EXPECT ${DIFF_SAME} EXIT 0)
  zelt_diff_case(image_from_a_pipe_is_read_whole PIPE_INPUT ARGS /dev/stdin new.img
    OLD_HEX images/minimal_example.hex NEW_HEX images/minimal_example.hex
    EXPECT ${DIFF_SAME} EXIT 0)
endif()
