# Makes the CMYK output profile from the FOGRA39 characterisation data with
# Argyll's colprof, then fixes its header date, so that the same data gives
# the same bytes. Run as
#   cmake -DTI3=... -DCOLPROF=... -DSTAMP=... -DOUTPUT=... -P MakeCmykProfile.cmake
foreach(_v TI3 COLPROF STAMP OUTPUT)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "MakeCmykProfile.cmake: ${_v} is not set")
  endif()
endforeach()

set(_install "install the Debian packages argyll and icc-profiles-free (scripts/install-deps), then run cmake again")
if(NOT COLPROF OR NOT EXISTS "${COLPROF}")
  message(FATAL_ERROR "Cannot make the CMYK colour profile: Argyll's colprof is missing; ${_install}")
endif()
if(NOT EXISTS "${TI3}" OR IS_DIRECTORY "${TI3}")
  message(FATAL_ERROR "Cannot make the CMYK colour profile: the FOGRA39 data ${TI3} is missing; ${_install}")
endif()
# Argyll's .ti3 files are CGATS text that begins with the word CTI3.
file(STRINGS "${TI3}" _head LIMIT_COUNT 1 LIMIT_INPUT 64)
if(NOT _head MATCHES "^CTI3")
  message(FATAL_ERROR "Cannot make the CMYK colour profile: ${TI3} cannot be read as Argyll .ti3 data")
endif()

# colprof reads BASE.ti3 and writes next to it: work in a folder of our own.
set(_work "${OUTPUT}.work")
file(REMOVE_RECURSE "${_work}")
file(MAKE_DIRECTORY "${_work}")
configure_file("${TI3}" "${_work}/fogra39.ti3" COPYONLY)
# A CMYK output profile with A2B and B2A tables, perceptual by default; the
# characterisation data is not embedded. Medium quality with a high-quality
# B2A table: the default B2A misses round trips by up to 6 (CIE 1976) where
# this one stays near 1, at three times the time (about a minute and a half).
execute_process(
  COMMAND "${COLPROF}" -qm -bh -Zp -nc
    -D "Coated FOGRA39 (made from the FOGRA39L data)"
    -C "Made from FOGRA39L characterisation data by Fogra, under the zlib licence"
    -O "${_work}/profile.icc" fogra39
  WORKING_DIRECTORY "${_work}"
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0 OR NOT EXISTS "${_work}/profile.icc")
  message(FATAL_ERROR "Cannot make the CMYK colour profile: colprof failed (${_rc}):\n${_out}")
endif()
execute_process(COMMAND "${STAMP}" "${_work}/profile.icc" RESULT_VARIABLE _rc ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "Cannot make the CMYK colour profile: ${_out}")
endif()
get_filename_component(_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_dir}")
file(RENAME "${_work}/profile.icc" "${OUTPUT}")
file(REMOVE_RECURSE "${_work}")
