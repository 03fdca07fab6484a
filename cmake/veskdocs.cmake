# The `docs` target: an HTML reference of the public headers, made by Doxygen into
# <build dir>/docs/html (cmake --build <build dir> --target docs). Optional: without doxygen
# (Debian's package "doxygen") there is no such target, and nothing else needs it.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "doxygen not found: no docs target (the HTML reference of the headers)")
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
