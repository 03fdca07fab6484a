# The `docs` target: an HTML reference of the public headers, made by Doxygen into
# <build dir>/docs/html (cmake --build <build dir> --target docs). The target always exists:
# without doxygen (Debian's package "doxygen") at configure time it fails with one line that
# says to install it and configure again, since the configure step is what finds it (a
# doxygen installed later is found by the next configure).
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "doxygen not found: the docs target only says to install it (Debian's doxygen) and configure again")
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo
            "docs: Doxygen was not found when this build was configured: install Debian's package doxygen (apt-get install doxygen), then run the configure step again (./build.sh, or cmake -S ${vesk_SOURCE_DIR} -B ${vesk_BINARY_DIR}) and build docs again"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  return()
endif()

get_property(vesk_docs_include_dirs GLOBAL PROPERTY VESK_INSTALLED_INCLUDE_DIRS)
set(DOXYGEN_PROJECT_NAME "VESK")
set(DOXYGEN_PROJECT_NUMBER ${vesk_VERSION})
set(DOXYGEN_PROJECT_BRIEF "Game-AI middleware kit and voice-chat client")
set(DOXYGEN_OUTPUT_DIRECTORY ${vesk_BINARY_DIR}/docs)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_FILE_PATTERNS *.h)
set(DOXYGEN_RECURSIVE YES)
set(DOXYGEN_EXTRACT_ALL YES)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_WARN_IF_UNDOCUMENTED NO)
# Includes read as a host writes them: <vesk/map/interface.h>.
set(DOXYGEN_STRIP_FROM_INC_PATH ${vesk_docs_include_dirs})
set(DOXYGEN_STRIP_FROM_PATH ${vesk_docs_include_dirs})
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${vesk_SOURCE_DIR}/README.md)
doxygen_add_docs(docs ${vesk_docs_include_dirs} ${vesk_SOURCE_DIR}/README.md
  COMMENT "HTML reference of the public headers into ${vesk_BINARY_DIR}/docs/html")
