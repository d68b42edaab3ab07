# Writes OUT, a copy of the Crypto++ archive ARCHIVE whose processor detection
# no longer runs while the library loads: the detection's member loses its
# initialiser entry and its flags are filled at first use instead (the
# library's own checks do that, and the handler asks once before any cipher).
# Run with cmake -P; AR, OBJCOPY, ARCHIVE, OUT and WORK are given.
set(member cpu.o)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${AR}" x "${ARCHIVE}" ${member} WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE failed)
if(failed OR NOT EXISTS "${WORK}/${member}")
  message(FATAL_ERROR "${ARCHIVE} has no ${member}: the processor detection moved")
endif()
execute_process(COMMAND "${OBJCOPY}" "--remove-section=.init_array*" "${WORK}/${member}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objcopy could not edit ${member} of ${ARCHIVE}")
endif()
file(COPY_FILE "${ARCHIVE}" "${OUT}.part")
execute_process(COMMAND "${AR}" rs "${OUT}.part" "${WORK}/${member}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ar could not replace ${member} in ${OUT}")
endif()
file(RENAME "${OUT}.part" "${OUT}")
