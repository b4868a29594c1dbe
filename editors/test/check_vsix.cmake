# Looks inside a .vsix of the VS Code extension: the manifest names the
# platform, the client, its language client library and the notices of
# what is linked into zeltls are there, and bin/ holds exactly the given
# zeltls program.
#
#   cmake -DVSIX=zelt-script-linux-x64.vsix -DTARGET=linux-x64 -DPROGRAM=zeltls -P check_vsix.cmake
foreach(variable VSIX TARGET PROGRAM)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "usage: cmake -DVSIX=file.vsix -DTARGET=platform -DPROGRAM=zeltls -P check_vsix.cmake")
  endif()
endforeach()
get_filename_component(VSIX "${VSIX}" ABSOLUTE)
get_filename_component(program_name "${PROGRAM}" NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${VSIX}" OUTPUT_VARIABLE entries RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${VSIX} is no zip")
endif()
foreach(entry extension.vsixmanifest extension/package.json extension/extension.js extension/LICENSE.txt
              extension/THIRD-PARTY-NOTICES.txt
              extension/syntaxes/zelt.tmLanguage.json extension/language-configuration.json
              extension/node_modules/vscode-languageclient/package.json extension/bin/${program_name})
  string(FIND "${entries}" "${entry}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${VSIX} lacks ${entry}")
  endif()
endforeach()
if(entries MATCHES "node_modules/@vscode/vsce")
  message(FATAL_ERROR "${VSIX} carries the packaging tool")
endif()
get_filename_component(vsix_dir "${VSIX}" DIRECTORY)
set(unpacked "${vsix_dir}/vsix-${TARGET}-contents")
file(REMOVE_RECURSE "${unpacked}")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${VSIX}" extension.vsixmanifest extension/bin/${program_name}
                WORKING_DIRECTORY "${unpacked}" RESULT_VARIABLE failed)
file(READ "${unpacked}/extension.vsixmanifest" manifest)
if(NOT manifest MATCHES "TargetPlatform=\"${TARGET}\"")
  message(FATAL_ERROR "${VSIX} is not made for ${TARGET}")
endif()
file(SHA256 "${PROGRAM}" wanted)
file(SHA256 "${unpacked}/extension/bin/${program_name}" found)
if(NOT wanted STREQUAL found)
  message(FATAL_ERROR "${VSIX} carries another ${program_name} than ${PROGRAM}")
endif()
file(REMOVE_RECURSE "${unpacked}")
message(STATUS "${VSIX}: ${TARGET}, with ${program_name} and the language client")
