# Helpers of the test scripts: a failure with a composed message, and a
# byte-for-byte comparison of two files that shows where they first differ.

function(fail)
  string(JOIN "" text ${ARGV})
  message(FATAL_ERROR "${text}")
endfunction()

# Shows where two files first differ, as offsets and escaped text around it.
function(compare_bytes what expected actual)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${actual} RESULT_VARIABLE same)
  if(same EQUAL 0)
    return()
  endif()
  file(READ ${expected} want HEX)
  file(READ ${actual} got HEX)
  string(LENGTH "${want}" want_length)
  string(LENGTH "${got}" got_length)
  set(at 0)
  while(at LESS want_length AND at LESS got_length)
    string(SUBSTRING "${want}" ${at} 2 a)
    string(SUBSTRING "${got}" ${at} 2 b)
    if(NOT a STREQUAL b)
      break()
    endif()
    math(EXPR at "${at} + 2")
  endwhile()
  math(EXPR offset "${at} / 2")
  math(EXPR from "${at} - 80")
  if(from LESS 0)
    set(from 0)
  endif()
  string(SUBSTRING "${want}" ${from} 200 want_near)
  string(SUBSTRING "${got}" ${from} 200 got_near)
  math(EXPR from_byte "${from} / 2")
  math(EXPR want_bytes "${want_length} / 2")
  math(EXPR got_bytes "${got_length} / 2")
  fail("${what} differs at byte ${offset} (expected ${want_bytes} bytes, got ${got_bytes})\n"
       "expected (hex, from byte ${from_byte}): ${want_near}\n"
       "actual   (hex, from byte ${from_byte}): ${got_near}\n"
       "actual file: ${actual}")
endfunction()
