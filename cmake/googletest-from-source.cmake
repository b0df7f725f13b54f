# A cross build cannot link the host's GoogleTest: build Debian's sources with
# the same toolchain. Gives the same GTest::gtest and GTest::gtest_main targets
# as find_package(GTest).
set(PLUMLETS_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${PLUMLETS_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${PLUMLETS_GOOGLETEST_SOURCE}: install googletest.")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)  # Win32 threads inside gtest
add_subdirectory(${PLUMLETS_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
