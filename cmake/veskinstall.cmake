# Installing the kit: shared libraries with SONAME, public headers, the CMake package "vesk"
# (find_package(vesk REQUIRED COMPONENTS map), targets vesk::<name>) and one pkg-config file
# per library. Install folders come from GNUInstallDirs, below the prefix given to
# `cmake --install <build> --prefix <P>` (or CMAKE_INSTALL_PREFIX).
#
# Each library adds one line beside its add_library:
#
#     add_library(veskmap SHARED ...)
#     vesk_install_library(veskmap map veskcommon)
#
# The root CMakeLists.txt writes the package once all libraries are added
# (vesk_install_package()).

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The functions use this folder and the vesk project's own variables (vesk_VERSION,
# vesk_BINARY_DIR), not PROJECT_*, so that a library folder with a project() of its own
# installs the same way.
set(VESK_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

set(VESK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/vesk)
set(VESK_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# vesk_install_library(<target> <name> [<pkg-config module>...] [LIBS_PRIVATE <flag>...]
#                      [DESCRIPTION <text>])
#
# Makes <target> (a SHARED library whose public headers lie below <its folder>/include/)
# part of the installed kit:
# - the alias vesk::<name>, so that add_subdirectory users write the same names as
#   find_package users (an alias the library made itself is kept);
# - VERSION and SOVERSION from the project version (lib<target>.so.<major>);
# - usage requirements of an installed target: <prefix>/include and C++17;
# - the library in the export set of the package, as vesk::<name> (find_package(vesk
#   COMPONENTS <name>));
# - every header below <its folder>/include/ installed below <prefix>/include/, so new
#   headers are installed without a change here;
# - <target>.pc with `Requires:` the given pkg-config modules (the kit libraries whose
#   headers its public headers include, e.g. veskcommon), and `Libs.private:` the flags
#   after LIBS_PRIVATE (outside libraries that only the library itself links).
# A library that needs an outside package in its usage requirements adds the matching
# find_dependency() to cmake/veskConfig.cmake.in.
function(vesk_install_library target name)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "DESCRIPTION" "LIBS_PRIVATE")
  set(requires ${ARG_UNPARSED_ARGUMENTS})
  if(NOT ARG_DESCRIPTION)
    set(ARG_DESCRIPTION "VESK game-AI middleware kit: ${target}")
  endif()

  if(NOT TARGET vesk::${name})
    add_library(vesk::${name} ALIAS ${target})
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  # For the package tests (tests/package/).
  set_property(GLOBAL APPEND PROPERTY VESK_INSTALLED_LIBRARIES ${target})
  set_property(GLOBAL APPEND PROPERTY VESK_INSTALLED_INCLUDE_DIRS ${source_dir}/include)
  set_property(GLOBAL APPEND PROPERTY VESK_INSTALLED_COMPONENTS ${name})
  set_target_properties(${target} PROPERTIES
    VERSION ${vesk_VERSION}
    SOVERSION ${vesk_VERSION_MAJOR}
    EXPORT_NAME ${name})
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} PUBLIC cxx_std_17)

  install(TARGETS ${target} EXPORT veskTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${source_dir}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")

  # The .pc file finds the prefix from its own folder (pkg-config's ${pcfiledir}), so that an
  # installed kit still works after its prefix was moved or copied elsewhere. An absolute
  # CMAKE_INSTALL_LIBDIR has no relative way back: then it names the prefix that `cmake
  # --install --prefix` installs to, which is only known then (filled in twice, now and at
  # install time).
  list(JOIN requires " " VESK_PC_REQUIRES)
  list(JOIN ARG_LIBS_PRIVATE " " VESK_PC_LIBS_PRIVATE)
  set(VESK_PC_NAME ${target})
  set(VESK_PC_DESCRIPTION "${ARG_DESCRIPTION}")
  get_target_property(VESK_PC_LIB ${target} OUTPUT_NAME)
  if(NOT VESK_PC_LIB)
    set(VESK_PC_LIB ${target})
  endif()
  if(IS_ABSOLUTE "${VESK_INSTALL_PKGCONFIGDIR}")
    set(VESK_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
  else()
    # lib/pkgconfig -> ../.. (the folder names are of no account, only their number).
    file(RELATIVE_PATH up_to_prefix "/prefix/${VESK_INSTALL_PKGCONFIGDIR}" "/prefix")
    string(REGEX REPLACE "/$" "" up_to_prefix "${up_to_prefix}")
    set(VESK_PC_PREFIX "\${pcfiledir}/${up_to_prefix}")
  endif()
  foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
      set(VESK_PC_${kind} "${CMAKE_INSTALL_${kind}}")
    else()
      set(VESK_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
    endif()
  endforeach()
  set(pc_in ${vesk_BINARY_DIR}/pkgconfig/${target}.pc.in)
  set(pc ${vesk_BINARY_DIR}/pkgconfig/${target}.pc)
  configure_file(${VESK_CMAKE_DIR}/vesk.pc.in ${pc_in} @ONLY)
  install(CODE "configure_file(\"${pc_in}\" \"${pc}\" @ONLY)")
  install(FILES ${pc} DESTINATION ${VESK_INSTALL_PKGCONFIGDIR})
endfunction()

# Writes the package files once (root CMakeLists.txt, after every library):
# <prefix>/lib/cmake/vesk/veskConfig.cmake, veskConfigVersion.cmake (same major version
# is compatible) and veskTargets.cmake with the vesk:: targets; and installs the licence
# into <prefix>/share/doc/vesk.
function(vesk_install_package)
  # The components a host may ask for, named in the package's message for an unknown one.
  get_property(VESK_PACKAGE_COMPONENTS GLOBAL PROPERTY VESK_INSTALLED_COMPONENTS)
  list(JOIN VESK_PACKAGE_COMPONENTS ", " VESK_PACKAGE_COMPONENT_NAMES)
  configure_package_config_file(${VESK_CMAKE_DIR}/veskConfig.cmake.in
    ${vesk_BINARY_DIR}/veskConfig.cmake
    INSTALL_DESTINATION ${VESK_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${vesk_BINARY_DIR}/veskConfigVersion.cmake
    VERSION ${vesk_VERSION}
    COMPATIBILITY SameMajorVersion)
  install(FILES ${vesk_BINARY_DIR}/veskConfig.cmake ${vesk_BINARY_DIR}/veskConfigVersion.cmake
    DESTINATION ${VESK_INSTALL_CMAKEDIR})
  install(EXPORT veskTargets NAMESPACE vesk:: DESTINATION ${VESK_INSTALL_CMAKEDIR})
  install(FILES ${vesk_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vesk)
endfunction()
