# Round trips between zeltlist and zeltmake. A listing assembles back
# into the very bytes it was listed from whenever the image is laid out
# the way zeltmake lays it out, and assembling, listing and assembling
# again is a fixed point. Each case runs run_roundtrip.cmake in a scratch
# folder of its own under the build tree.

set(ZELT_ROUNDTRIP_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZELT_SAMPLES_DIR ${PROJECT_SOURCE_DIR}/samples)

function(zelt_add_roundtrip name mode)
  cmake_parse_arguments(CASE "" "IMAGE;IMAGE_HEX;SOURCE;EXPECTED_IMAGE;APPEND;TAIL_HEX;EXPECTED_STDERR" "" ${ARGN})
  add_test(NAME roundtrip.${name}
           COMMAND ${CMAKE_COMMAND}
             -DMODE=${mode}
             -DZELTLIST=$<TARGET_FILE:zeltlist>
             -DZELTMAKE=$<TARGET_FILE:zeltmake>
             -DHEX2BIN=$<TARGET_FILE:hex2bin>
             -DEMULATOR=${ZELT_TEST_EMULATOR}
             -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/roundtrip/${name}
             -DIMAGE=${CASE_IMAGE}
             -DIMAGE_HEX=${CASE_IMAGE_HEX}
             -DSOURCE=${CASE_SOURCE}
             -DEXPECTED_IMAGE=${CASE_EXPECTED_IMAGE}
             -DAPPEND=${CASE_APPEND}
             -DTAIL_HEX=${CASE_TAIL_HEX}
             -DEXPECTED_STDERR=${CASE_EXPECTED_STDERR}
             -P ${ZELT_ROUNDTRIP_DIR}/run_roundtrip.cmake)
endfunction()

# list -> make gives the same bytes.
zelt_add_roundtrip(listing_of_sample_image_assembles_to_same_bytes list_make
  IMAGE ${ZELT_SAMPLES_DIR}/units.img)
zelt_add_roundtrip(listing_of_minimal_example_assembles_to_same_bytes list_make
  IMAGE_HEX ${CMAKE_CURRENT_SOURCE_DIR}/golden/images/minimal_example.hex)

# make -> list -> make -> list: the images agree and so do the listings.
zelt_add_roundtrip(sample_source_make_list_make_is_fixed_point make_list_make
  SOURCE ${ZELT_SAMPLES_DIR}/units.src)

# The shipped sample image is what zeltmake makes of the shipped source.
zelt_add_roundtrip(shipped_sample_image_matches_its_source make
  SOURCE ${ZELT_SAMPLES_DIR}/units.src
  EXPECTED_IMAGE ${ZELT_SAMPLES_DIR}/units.img)

# Code appended behind the Global_ blocks of a listing (the README's
# example) moves the global events away from their places: the image is
# written all the same, the new code behind the old bytes, and zeltmake
# warns. A line feed alone ends a line as CR LF does, so the text appended
# with line feeds, as printf writes it, reads the same.
foreach(row IN ITEMS "cr_lf|\r\n" "line_feed|\n")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 eol)
  set(appended ${CMAKE_CURRENT_BINARY_DIR}/roundtrip_appended/my_new_${what}.src)
  file(WRITE ${appended} "${eol}My_New:${eol}\tSHOW 3${eol}\tGOTO My_New${eol}")
  zelt_add_roundtrip(code_appended_with_${what}_line_ends_moves_the_global_events list_append_make
    IMAGE ${ZELT_SAMPLES_DIR}/units.img
    APPEND ${appended}
    TAIL_HEX ${CMAKE_CURRENT_SOURCE_DIR}/golden/images/units_appended_code.hex
    EXPECTED_STDERR ${CMAKE_CURRENT_SOURCE_DIR}/golden/make/appended_code_moves_the_global_events.err)
endforeach()
