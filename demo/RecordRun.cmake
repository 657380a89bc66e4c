# Records the demo's player run (cmake -P; RECORDER, KEYS, RECORD and RUNTIME_DIR given, run in
# the demo folder). What the game says goes to RECORD.log beside the recording, and is shown
# only when the recording fails, so a build stays quiet.
file(MAKE_DIRECTORY ${RUNTIME_DIR})
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{XDG_RUNTIME_DIR} ${RUNTIME_DIR})
file(REMOVE ${RECORD})
execute_process(COMMAND ${RECORDER} --fixed-frames ${KEYS} ${RECORD}
  OUTPUT_FILE ${RECORD}.log ERROR_FILE ${RECORD}.log RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0 OR NOT EXISTS ${RECORD})
  file(READ ${RECORD}.log said)
  file(REMOVE ${RECORD})
  message(FATAL_ERROR "recording the demo's run failed (${rc}):\n${said}")
endif()
