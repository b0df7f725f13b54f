# Cross build for 32-bit Windows with Debian's mingw-w64 (posix threads
# variant: GoogleTest needs std::mutex, which the win32 variant lacks).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(PLUMLETS_MINGW_TRIPLE i686-w64-mingw32)

find_program(PLUMLETS_MINGW_CXX NAMES ${PLUMLETS_MINGW_TRIPLE}-g++-posix)
find_program(PLUMLETS_MINGW_CC NAMES ${PLUMLETS_MINGW_TRIPLE}-gcc-posix)
find_program(PLUMLETS_MINGW_RC NAMES ${PLUMLETS_MINGW_TRIPLE}-windres)
foreach(tool PLUMLETS_MINGW_CXX PLUMLETS_MINGW_CC PLUMLETS_MINGW_RC)
  if(NOT ${tool})
    message(FATAL_ERROR "${tool} not found: install g++-mingw-w64-i686-posix "
                        "(tools/build-windows.sh does it).")
  endif()
endforeach()

set(CMAKE_CXX_COMPILER ${PLUMLETS_MINGW_CXX})
set(CMAKE_C_COMPILER ${PLUMLETS_MINGW_CC})
set(CMAKE_RC_COMPILER ${PLUMLETS_MINGW_RC})

set(CMAKE_FIND_ROOT_PATH /usr/${PLUMLETS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Only system DLLs beside the executable: the compiler's runtime is linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, found at test time rather than build time.
find_program(PLUMLETS_WINE NAMES wine)
if(PLUMLETS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PLUMLETS_WINE})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
