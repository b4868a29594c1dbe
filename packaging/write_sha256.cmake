# Writes FILE.sha256 beside FILE in the form cpack gives its packages'
# checksums, which sha256sum -c reads: the digest, two spaces, the name.
#
#   cmake -DFILE=zelt-script-1.0.0-linux-x64.vsix -P write_sha256.cmake
if(NOT DEFINED FILE)
  message(FATAL_ERROR "usage: cmake -DFILE=file -P write_sha256.cmake")
endif()
file(SHA256 "${FILE}" digest)
get_filename_component(name "${FILE}" NAME)
file(WRITE "${FILE}.sha256" "${digest}  ${name}\n")
