# Plays the demo with its recorded run cut short (cmake -P; VELMOR, DEMO_DIR, WORK_DIR and
# RUNTIME_DIR given): the copy of the demo in WORK_DIR plays the first two fifths of
# player.rec. The playback ends with a message where the file does, every control is released
# and the player stays where it got to: it never reaches the wall.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR} ${RUNTIME_DIR})
file(COPY ${DEMO_DIR}/SCENES ${DEMO_DIR}/scriptcs DESTINATION ${WORK_DIR})
file(SIZE ${DEMO_DIR}/player.rec size)
math(EXPR cut "${size} * 2 / 5")
execute_process(COMMAND head -c ${cut} ${DEMO_DIR}/player.rec OUTPUT_FILE ${WORK_DIR}/cut.rec RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not cut the recording")
endif()
file(READ ${DEMO_DIR}/main.ini ini)
string(REGEX REPLACE "\nPlayFile [^\n]*" "\nPlayFile cut.rec" ini "${ini}")
file(WRITE ${WORK_DIR}/main.ini "${ini}")
set(ENV{XDG_RUNTIME_DIR} ${RUNTIME_DIR})
execute_process(COMMAND ${VELMOR}
  WORKING_DIRECTORY ${WORK_DIR}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 100)
set(said "${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the game ended with ${rc}:\n${said}")
endif()
foreach(line
    "demo_player: is on the ramp at"
    "Playback of cut.rec ended; values are live from now on"
    "Recorded input ended; every control is released and live input takes over"
    "AutoExit OK!")
  string(FIND "${said}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the game did not say \"${line}\":\n${said}")
  endif()
endforeach()
if("${said}" MATCHES "demo_player: is at the wall")
  message(FATAL_ERROR "the player walked on after its recording ended:\n${said}")
endif()
message(STATUS "${said}")
