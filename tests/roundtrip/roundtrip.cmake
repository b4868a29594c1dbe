# Round trips between the two programs. A listing assembles back into the
# very bytes it was listed from whenever the image is laid out the way
# zeltmake lays it out, and assembling, listing and assembling again is a
# fixed point. Each case runs run_roundtrip.cmake in a scratch folder of
# its own under the build tree.
if(NOT TARGET zeltmake)
  return()
endif()

set(ZELT_ROUNDTRIP_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZELT_SAMPLES_DIR ${PROJECT_SOURCE_DIR}/samples)

function(zelt_add_roundtrip name mode)
  cmake_parse_arguments(CASE "" "IMAGE;IMAGE_HEX;SOURCE;EXPECTED_IMAGE" "" ${ARGN})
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
