# Records a short run of the demo with the run recorder and plays it back (cmake -P; VELMOR,
# RECORDER, DEMO_DIR, WORK_DIR and RUNTIME_DIR given), in a copy of the demo in WORK_DIR that
# ends after three seconds: the recorder's keyboard walks the player off, and the recording
# played through "PlayFile" walks it the same way. A keys file with a line it cannot read
# records nothing and fails with the line's number.
include(${CMAKE_CURRENT_LIST_DIR}/DemoRun.cmake)
copy_demo()
string(REGEX REPLACE "\nAutoExit [^\n]*" "\nAutoExit 3" ini "${ini}")
string(REGEX REPLACE "\nPlayFile [^\n]*" "\nPlayFile walk.rec" ini "${ini}")
file(WRITE ${WORK_DIR}/main.ini "${ini}")
file(WRITE ${WORK_DIR}/walk.keys "# walks from the fifth frame on\n5 w down\n")
file(WRITE ${WORK_DIR}/bad.keys "5 w down\n3 w up\n")
set(ENV{XDG_RUNTIME_DIR} ${RUNTIME_DIR})

execute_process(COMMAND ${RECORDER} bad.keys bad.rec WORKING_DIRECTORY ${WORK_DIR}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
if(rc EQUAL 0 OR NOT "${err}" MATCHES "bad.keys:2: " OR EXISTS ${WORK_DIR}/bad.rec)
  message(FATAL_ERROR "the recorder took a keys file with its frames out of order (${rc}):\n${out}${err}")
endif()

foreach(run record play)
  if(run STREQUAL "record")
    set(command ${RECORDER} walk.keys walk.rec)
  else()
    set(command ${VELMOR})
  endif()
  execute_process(COMMAND ${command} WORKING_DIRECTORY ${WORK_DIR}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 240)
  set(said "${out}${err}")
  if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK_DIR}/walk.rec)
    message(FATAL_ERROR "the ${run} run ended with ${rc}:\n${said}")
  endif()
  expect_said("the ${run} run" "demo_player: is on the ramp at" "AutoExit OK!")
  if("${said}" MATCHES "Playback of [^ ]+ ended")
    message(FATAL_ERROR "the ${run} run's playback ended early:\n${said}")
  endif()
  string(REGEX MATCH "demo_player: is on the ramp at [^\n]*" ramp "${said}")
  list(APPEND ramps "${ramp}")
endforeach()
# Both runs reach the ramp at the same spot.
list(GET ramps 0 recorded)
list(GET ramps 1 played)
if(NOT recorded STREQUAL played)
  message(FATAL_ERROR "the played run differs from the recorded one: \"${recorded}\" and \"${played}\"")
endif()
