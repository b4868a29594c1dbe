# The parts of an installed tree that Debian's policy asks of a package:
# manual pages compressed with gzip -9n, a copyright file in the machine-
# readable format, and a changelog, all under <prefix>/share.
function(zelt_debian_layout prefix source_dir version)
  file(GLOB pages "${prefix}/share/man/man1/*.1")
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${page} failed")
    endif()
  endforeach()
  set(doc "${prefix}/share/doc/zelt")
  file(READ "${source_dir}/LICENSE" licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REGEX REPLACE "\n" "\n " licence "${licence}")
  file(WRITE "${doc}/copyright"
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: zelt\n\n"
       "Files: *\nCopyright: The zelt authors\nLicense: MIT\n ${licence}\n\n"
       "Files: usr/bin/zeltls\nCopyright: The zelt authors; nlohmann-json's authors (see THIRD-PARTY-NOTICES)\n"
       "License: MIT\n See the MIT licence above and THIRD-PARTY-NOTICES.\n")
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE "${doc}/changelog"
       "zelt (${version}) unstable; urgency=medium\n\n  * Release ${version}.\n\n"
       " -- The zelt authors <zelt@users.noreply.example.org>  ${date}\n")
  execute_process(COMMAND gzip -9nf "${doc}/changelog")
endfunction()
