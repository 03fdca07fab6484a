# cmake -DREASONS=<file> -DSTEP=pre|post -P skipreasons.cmake
# Run by ctest before and after the tests (CTestCustom.cmake): ctest marks a test that skipped
# itself (GTEST_SKIP) as skipped but shows no reason, so the test programs append each skipped
# test's name and reason to REASONS (VESK_SKIP_REASONS, tests/support/testmain.cpp). "pre"
# empties the file, "post" prints it when a test skipped. Never fails the run.
if(STEP STREQUAL "pre")
  file(REMOVE "${REASONS}")
  return()
endif()
if(NOT EXISTS "${REASONS}")
  return()
endif()
file(STRINGS "${REASONS}" lines)
list(SORT lines)
list(JOIN lines "\n" text)
if(NOT text STREQUAL "")
  message("Why the skipped tests skipped:\n${text}\n")
endif()
