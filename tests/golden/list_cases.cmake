# Golden cases of zeltlist. Expected output is joined from hand-written
# fragments: the fixed section headings, and the unit, program and event
# lines of each image.
set(EXAMPLE_SECTIONS_1_2 list/units_heading.out list/minimal_example_units.out
                         list/programs_heading.out list/minimal_example_programs.out)

zelt_list_case(minimal_example_lists_in_full
  INPUT_HEX images/minimal_example.hex
  EXPECT ${EXAMPLE_SECTIONS_1_2} list/events_heading.out list/minimal_example_events.out
  EXIT 0)
