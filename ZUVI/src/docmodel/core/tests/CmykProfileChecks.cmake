# Checks of the step that makes the CMYK profile (MakeCmykProfile.cmake):
#   CHECK=same-bytes  made again from the same data, the profile has the
#                     staged profile's bytes;
#   CHECK=bad-data    missing or foreign data fails with a message that
#                     names the file.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(make_profile ti3 output rc_var out_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DTI3=${ti3} -DCOLPROF=${COLPROF} -DSTAMP=${STAMP} -DOUTPUT=${output} -P ${MAKE_SCRIPT}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  set(${rc_var} ${_rc} PARENT_SCOPE)
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

if(CHECK STREQUAL "same-bytes")
  if(NOT EXISTS "${STAGED}")
    message(FATAL_ERROR "no staged profile at ${STAGED}: build first")
  endif()
  make_profile("${TI3}" "${WORK}/again.icc" rc out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "making the profile again failed (${rc}):\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${STAGED}" "${WORK}/again.icc" RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "the profile made again differs from ${STAGED}")
  endif()
  file(SIZE "${STAGED}" size)
  message(STATUS "same ${size} bytes")
elseif(CHECK STREQUAL "bad-data")
  file(WRITE "${WORK}/foreign.ti3" "%PDF-1.4 not characterisation data\n")
  file(MAKE_DIRECTORY "${WORK}/folder.ti3")
  foreach(ti3 "${WORK}/missing.ti3" "${WORK}/folder.ti3" "${WORK}/foreign.ti3")
    make_profile("${ti3}" "${WORK}/bad.icc" rc out)
    if(rc EQUAL 0 OR EXISTS "${WORK}/bad.icc")
      message(FATAL_ERROR "a profile was made from ${ti3}")
    endif()
    string(FIND "${out}" "Cannot make the CMYK colour profile" said)
    string(FIND "${out}" "${ti3}" named)
    if(said EQUAL -1 OR named EQUAL -1)
      message(FATAL_ERROR "no clear message for ${ti3}:\n${out}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "CmykProfileChecks.cmake: unknown CHECK ${CHECK}")
endif()
