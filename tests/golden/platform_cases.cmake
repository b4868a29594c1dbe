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
