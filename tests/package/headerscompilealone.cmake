# Every public header compiles alone: a translation unit per header that includes it twice
# (which also checks its include guard) and nothing else, compiled with the kit's warnings
# against the public include folders only, so a missing include or a private header is caught
# before a user meets it. The units are ordinary objects of the build: compiled in parallel,
# cached, and compiled again only when their header changed. A header that fails stops the
# build with the compiler's message; the first line of its unit names it.
#
# The public include folders are exactly what `cmake --install` puts below <prefix>/include
# (Package.Install checks that), so the units see what a host sees.

get_property(vesk_public_include_dirs GLOBAL PROPERTY VESK_INSTALLED_INCLUDE_DIRS)
set(vesk_header_units)
foreach(dir IN LISTS vesk_public_include_dirs)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.h)
  foreach(header IN LISTS headers)
    # vesk/common/interface.h -> headers/vesk_common_interface.cpp
    string(REPLACE "/" "_" unit "${header}")
    string(REGEX REPLACE "\\.h$" ".cpp" unit "${unit}")
    set(unit "${CMAKE_CURRENT_BINARY_DIR}/headers/${unit}")
    # Written only when the text changes, so a new configure compiles nothing again.
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include <${header}>\n#include <${header}>\n" @ONLY)
    list(APPEND vesk_header_units ${unit})
  endforeach()
endforeach()

add_library(vesk_headers_compile_alone OBJECT ${vesk_header_units})
target_include_directories(vesk_headers_compile_alone PRIVATE ${vesk_public_include_dirs})
target_compile_options(vesk_headers_compile_alone PRIVATE ${VESK_WARNINGS})
