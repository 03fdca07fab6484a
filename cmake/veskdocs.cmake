# The `docs` target: an HTML reference of the public headers, made by Doxygen into
# <build dir>/docs/html (cmake --build <build dir> --target docs), with docs/mainpage.md as
# its front page and the other pages of docs/ beside it. The target always exists:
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
# Every warning fails the target (after the whole reference is written), so that a comment
# Doxygen misreads is fixed when it is written, not found later in a log.
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
# Doxygen's parser does not know GCC's __attribute__((...)) and loses the declaration behind it.
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
set(DOXYGEN_PREDEFINED "__attribute__(x)=")
# With Graphviz: what each header includes, not who includes it (the common headers are
# included by most of the kit, far too many to draw), and room for the classes that derive
# from Memory::MemoryManaged.
set(DOXYGEN_INCLUDED_BY_GRAPH NO)
set(DOXYGEN_DOT_GRAPH_MAX_NODES 150)
# Includes read as a host writes them: <vesk/map/interface.h>; the pages of docs/ by their names.
set(DOXYGEN_STRIP_FROM_INC_PATH ${vesk_docs_include_dirs})
set(DOXYGEN_STRIP_FROM_PATH ${vesk_docs_include_dirs} ${vesk_SOURCE_DIR}/docs)
# The front page says where to start in each library; the guides of docs/ are pages beside it.
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${vesk_SOURCE_DIR}/docs/mainpage.md)
file(GLOB vesk_docs_pages CONFIGURE_DEPENDS ${vesk_SOURCE_DIR}/docs/*.md)
doxygen_add_docs(docs ${vesk_docs_include_dirs} ${vesk_docs_pages}
  COMMENT "HTML reference of the public headers into ${vesk_BINARY_DIR}/docs/html")
