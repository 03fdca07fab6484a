# libgsm, the reference of the voice client's GSM 6.10 codec in its tests and benchmark (the
# library itself never links it). vesk_use_libgsm(<target> <definition>) links <target> with
# it and defines <definition> when it is installed; otherwise it returns FALSE in
# VESK_LIBGSM_FOUND and the caller says what is left out.
function(vesk_use_libgsm target definition)
  find_path(VESK_LIBGSM_INCLUDE_DIR gsm.h PATH_SUFFIXES gsm)
  find_library(VESK_LIBGSM_LIBRARY gsm)
  if(VESK_LIBGSM_INCLUDE_DIR AND VESK_LIBGSM_LIBRARY)
    target_include_directories(${target} PRIVATE ${VESK_LIBGSM_INCLUDE_DIR})
    target_link_libraries(${target} PRIVATE ${VESK_LIBGSM_LIBRARY})
    target_compile_definitions(${target} PRIVATE ${definition})
    set(VESK_LIBGSM_FOUND TRUE PARENT_SCOPE)
  else()
    set(VESK_LIBGSM_FOUND FALSE PARENT_SCOPE)
  endif()
endfunction()
