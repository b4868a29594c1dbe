# Cross build for 64-bit Windows with the MinGW-w64 compilers of a Linux
# distribution (Debian: g++-mingw-w64-x86-64). The programs are linked
# statically, so each .exe runs alone without the compiler's DLLs, and the
# tests run them under Wine.
#
#   cmake --preset mingw && cmake --build --preset mingw && ctest --preset mingw

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELT_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix thread model gives the complete C++ standard library; its
# winpthread is linked in statically below.
find_program(ZELT_MINGW_CXX NAMES ${ZELT_MINGW_TRIPLE}-g++-posix ${ZELT_MINGW_TRIPLE}-g++ REQUIRED)
# windres compiles the programs' manifests and version resources.
find_program(ZELT_MINGW_WINDRES NAMES ${ZELT_MINGW_TRIPLE}-windres REQUIRED)
set(CMAKE_CXX_COMPILER ${ZELT_MINGW_CXX})
set(CMAKE_RC_COMPILER ${ZELT_MINGW_WINDRES})

set(CMAKE_FIND_ROOT_PATH /usr/${ZELT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static links libgcc, libstdc++ and winpthread into every executable.
# (The programs' wide entry points get -municode in the project itself: the
# compiler checks here build ordinary main() programs.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run the Windows programs through Wine, with UTF-8 arguments.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh)
