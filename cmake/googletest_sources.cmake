# GoogleTest built from its sources with this build's compiler, for the
# cross builds, whose targets have no GTest package here (Debian's
# googletest package puts the sources in /usr/src/googletest). SYSTEM: its
# headers are held to its own warnings, not to ours.
set(BUILD_GMOCK OFF)
set(INSTALL_GTEST OFF)
add_subdirectory(${LABELMEX_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest 1.11 and later name their targets as find_package does.
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
