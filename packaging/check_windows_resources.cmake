# Reads the resources of a Windows program back with windres and checks
# its manifest and its version resource.
#   cmake -DWINDRES=windres -DPROGRAM=zeltlist.exe -DNAME=zeltlist -DVERSION=1.0.0
#         -P check_windows_resources.cmake
execute_process(COMMAND ${WINDRES} -i ${PROGRAM} -O rc
                OUTPUT_VARIABLE rc RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${WINDRES} cannot read the resources of ${PROGRAM}: ${err}")
endif()

set(failures "")
function(expect what regex)
  if(NOT rc MATCHES "${regex}")
    set(failures "${failures}\n  ${what}" PARENT_SCOPE)
  endif()
endfunction()

# The manifest: one, under the ID the loader reads for a process (1), with
# the UTF-8 code page and long paths.
string(REGEX MATCHALL "\n[0-9]+ 24 " manifests "${rc}")
list(LENGTH manifests manifest_count)
if(NOT manifest_count EQUAL 1)
  string(APPEND failures "\n  one manifest (RT_MANIFEST) resource, found ${manifest_count}")
endif()
expect("the manifest as resource 1" "\n1 24 ")
expect("activeCodePage UTF-8 in the manifest" "<activeCodePage xmlns=\"\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\"\">UTF-8</activeCodePage>")
expect("longPathAware true in the manifest" "<longPathAware xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">true</longPathAware>")

# The version resource, with the project version in its numbers and texts.
string(REPLACE "." ";" parts "${VERSION}")
list(APPEND parts 0 0 0)
list(SUBLIST parts 0 4 parts)
list(JOIN parts ", " numbers)
expect("a VERSIONINFO resource" "\n1 VERSIONINFO\n")
expect("FILEVERSION ${numbers}" "\n FILEVERSION ${numbers}\n")
expect("PRODUCTVERSION ${numbers}" "\n PRODUCTVERSION ${numbers}\n")
string(REPLACE "." "\\." version_regex "${VERSION}")
expect("FileVersion \"${VERSION}\"" "VALUE \"FileVersion\", \"${version_regex}\"")
expect("ProductVersion \"${VERSION}\"" "VALUE \"ProductVersion\", \"${version_regex}\"")
expect("OriginalFilename \"${NAME}.exe\"" "VALUE \"OriginalFilename\", \"${NAME}\\.exe\"")
expect("ProductName \"zelt\"" "VALUE \"ProductName\", \"zelt\"")

if(failures)
  message(FATAL_ERROR "${PROGRAM} lacks:${failures}\nIts resources:\n${rc}")
endif()
message(STATUS "${PROGRAM}: manifest (UTF-8 code page, long paths) and version ${VERSION}")
