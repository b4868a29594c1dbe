# The VS Code extension of this build's platform, as a release file beside
# the packages, with its SHA-256 checksum file:
#
#   cmake --build --preset default --target vsix   # zelt-script-1.0.0-linux-x64.vsix
#   cmake --build --preset mingw --target vsix     # zelt-script-1.0.0-win32-x64.vsix
#
# It carries the zeltls of the packages, stripped as cpack strips them: on
# Linux the static one, which starts on any x86-64 Linux (the same bytes
# as the tarball's). It is not part of
# the default build: npm installs the extension's packages (the language
# client, and vsce, which packs the .vsix) from the npm registry.
#
# Sets ZELT_VSIX to the .vsix file where this platform has one.
set(ZELT_VSIX "")
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" vsix_processor)
if(NOT vsix_processor MATCHES "^(x86_64|amd64|x64)$")
  return()
endif()
if(WIN32)
  set(vsix_platform win32-x64)
  set(vsix_server zeltls)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(vsix_platform linux-x64)
  set(vsix_server zeltls)
  if(ZELT_STATIC_PROGRAMS)
    set(vsix_server zeltls_static)
  endif()
else()
  return()
endif()

set(ZELT_VSIX ${CMAKE_BINARY_DIR}/zelt-script-${PROJECT_VERSION}-${vsix_platform}.vsix)
find_program(ZELT_NODE NAMES node nodejs)
find_program(ZELT_NPM NAMES npm)
if(NOT ZELT_NODE OR NOT ZELT_NPM)
  add_custom_target(vsix COMMAND ${CMAKE_COMMAND} -E echo "The .vsix is packed with node and npm, which were not found."
                         COMMAND ${CMAKE_COMMAND} -E false
                    VERBATIM)
  return()
endif()

set(extension ${PROJECT_SOURCE_DIR}/editors/vscode)
# npm ci installs vsce and the language client into
# editors/vscode/node_modules, as the editors' tests do; it runs again
# when the lock file changes or the folder is gone.
set(installed ${extension}/node_modules/.package-lock.json)
add_custom_command(OUTPUT ${installed}
                   COMMAND ${ZELT_NPM} ci --no-audit --no-fund
                   DEPENDS ${extension}/package.json ${extension}/package-lock.json
                   WORKING_DIRECTORY ${extension}
                   COMMENT "npm ci in editors/vscode"
                   VERBATIM)

set(stage ${CMAKE_BINARY_DIR}/vsix-${vsix_platform})
set(server ${stage}/$<TARGET_FILE_NAME:${vsix_server}>)
# MSVC has no strip: it keeps the symbols in a .pdb beside the program.
set(strip "")
if(CMAKE_STRIP)
  set(strip COMMAND ${CMAKE_STRIP} ${server})
endif()
file(GLOB_RECURSE extension_files CONFIGURE_DEPENDS ${extension}/syntaxes/*)
list(APPEND extension_files ${extension}/package.mjs ${extension}/extension.js ${extension}/README.md
            ${extension}/language-configuration.json ${extension}/.vscodeignore ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES)
add_custom_command(OUTPUT ${ZELT_VSIX} ${ZELT_VSIX}.sha256
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${vsix_server}> ${server}
                   ${strip}
                   COMMAND ${ZELT_NODE} ${extension}/package.mjs --target ${vsix_platform} --zeltls ${server}
                           --licence ${PROJECT_SOURCE_DIR}/LICENSE --notices ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES
                           --out ${ZELT_VSIX}
                   COMMAND ${CMAKE_COMMAND} -DFILE=${ZELT_VSIX} -P ${CMAKE_CURRENT_LIST_DIR}/write_sha256.cmake
                   DEPENDS ${vsix_server} ${installed} ${extension_files} ${CMAKE_CURRENT_LIST_DIR}/write_sha256.cmake
                   COMMENT "Packing the VS Code extension for ${vsix_platform}"
                   VERBATIM)
add_custom_target(vsix DEPENDS ${ZELT_VSIX})
