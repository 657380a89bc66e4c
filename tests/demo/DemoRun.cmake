# What the demo's test scripts (cmake -P) share. VELMOR, DEMO_DIR and RUNTIME_DIR are given;
# WORK_DIR where a script plays a copy of the demo. The game runs one instance per runtime
# folder: a private one keeps a game played by hand from turning the test's away.

# A fresh copy of the demo's scenes, scripts, film and menus in WORK_DIR; its main.ini text in
# `ini`, for the script to change and write there.
macro(copy_demo)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR} ${RUNTIME_DIR})
  file(COPY ${DEMO_DIR}/SCENES ${DEMO_DIR}/scriptcs ${DEMO_DIR}/Movies ${DEMO_DIR}/Menu DESTINATION ${WORK_DIR})
  file(READ ${DEMO_DIR}/main.ini ini)
endmacro()

# Plays the game in `dir`; what it said in `said`. A run that does not end with 0 fails, and so
# does one that has not ended after 240 s (under the sanitizers on two busy cores the demo's
# run takes well over a minute).
macro(play_game dir)
  file(MAKE_DIRECTORY ${RUNTIME_DIR})
  set(ENV{XDG_RUNTIME_DIR} ${RUNTIME_DIR})
  execute_process(COMMAND ${VELMOR}
    WORKING_DIRECTORY ${dir}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 240)
  set(said "${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the game ended with ${rc}:\n${said}")
  endif()
endmacro()

# Every line after `what` is somewhere in `said`; else the test fails, saying `what` missed it.
function(expect_said what)
  foreach(line ${ARGN})
    string(FIND "${said}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what} did not say \"${line}\":\n${said}")
    endif()
  endforeach()
endfunction()
