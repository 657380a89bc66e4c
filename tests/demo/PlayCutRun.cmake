# Plays the demo with its recorded run cut short (cmake -P; VELMOR, DEMO_DIR, WORK_DIR and
# RUNTIME_DIR given): the copy of the demo in WORK_DIR plays the first quarter of
# player.rec, which ends after the player has come up the ramp and before he sets off for the
# wall. The playback ends with a message where the file does, every control is released and
# the player stays where it got to: it never reaches the wall.
include(${CMAKE_CURRENT_LIST_DIR}/DemoRun.cmake)
copy_demo()
file(SIZE ${DEMO_DIR}/player.rec size)
math(EXPR cut "${size} / 4")
execute_process(COMMAND head -c ${cut} ${DEMO_DIR}/player.rec OUTPUT_FILE ${WORK_DIR}/cut.rec RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not cut the recording")
endif()
string(REGEX REPLACE "\nPlayFile [^\n]*" "\nPlayFile cut.rec" ini "${ini}")
file(WRITE ${WORK_DIR}/main.ini "${ini}")
play_game(${WORK_DIR})
expect_said("the game"
    "demo_player: is on the ramp at"
    "Playback of cut.rec ended; values are live from now on"
    "Recorded input ended; every control is released and live input takes over"
    "AutoExit OK!")
if("${said}" MATCHES "demo_player: is at the wall")
  message(FATAL_ERROR "the player walked on after its recording ended:\n${said}")
endif()
message(STATUS "${said}")
