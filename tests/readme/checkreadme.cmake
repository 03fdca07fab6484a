# cmake -DREADME=<README.md> -DPROGRAMS=<folder> -P checkreadme.cmake
# Fails unless README.md holds each <folder>/use_*.cpp whole, as a block between a "```cpp"
# line and a "```" line.
file(READ "${README}" readme)
file(GLOB programs "${PROGRAMS}/use_*.cpp")
if(NOT programs)
  message(FATAL_ERROR "no use_*.cpp in ${PROGRAMS}")
endif()
set(missing)
foreach(program IN LISTS programs)
  file(READ "${program}" code)
  string(FIND "${readme}" "\n```cpp\n${code}```\n" at)
  if(at EQUAL -1)
    get_filename_component(name "${program}" NAME)
    list(APPEND missing "${name}")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "README.md does not show these programs of tests/readme whole in a cpp block: ${missing} "
                      "(copy each file into its library's section)")
endif()
list(LENGTH programs count)
message(STATUS "README.md shows the ${count} programs of tests/readme")
