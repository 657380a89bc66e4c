# Runs the game in the demo folder and checks what it says (cmake -P; VELMOR, DEMO_DIR and
# RUNTIME_DIR given): its main menu, then the scene's characters, the player's recorded run and
# the car.
include(${CMAKE_CURRENT_LIST_DIR}/DemoRun.cmake)
if(IN_A_WINDOW AND "$ENV{DISPLAY}$ENV{WAYLAND_DISPLAY}" STREQUAL "")
  message(STATUS "no display to play the demo in")
  return()
endif()
play_game(${DEMO_DIR})
if(IN_A_WINDOW)
  expect_said("the game on a display" "Direct3D: drawing on OpenGL" "in a window")
endif()
expect_said("the game"
    "Scene: \"Demo\" loaded"
    "cut sequence: \"OpeningCamera\" shot 1 of 2"
    "cut sequence: \"OpeningScene\" binds \"Room01\\Walker\\Body\""
    "Subtitle: \"The harbour warehouse, before dawn\" for 2.00 s"
    "cut sequence: \"OpeningCamera\" shot 2 of 2"
    "cut sequence: \"OpeningCamera\" ends in shot 2 of 2"
    "demo_watchman: watching geom"
    "demo_watchman: on duty, waiting one second"
    "to start its clock; it answered 1"
    "TimeOutDelete: \"Room01\\Barrel\" disabled after 0.50 s"
    "TimeOutDelete: \"Room01\\Crate\" deleted after 2.00 s"
    "demo_walker: starts Walk"
    "demo_walker: Walk sets down Foot_L at frame 3 and Foot_R at frame 11"
    "demo_walker: ends Walk"
    "demo_walker: starts Stand"
    "demo_walker: ends Stand and stands"
    "demo_walker: looks at geom"
    "demo_guard: on watch"
    "demo_guard: seen someone"
    "demo_guard: lost someone"
    "demo_guard: draws the pistol (held)"
    "Navigation: the scene's path finder walks on 17 polygons of 1 graph(s)"
    "demo_patrol: patrols with geom"
    "demo_patrol: walks to waypoint 1 at (150, 0, -250)"
    "demo_patrol: sees someone and raises the alarm"
    "ActionArbiter: \"Guards\" spreads alarm 1 of \"Patrol\\Body\" to 1 members"
    "ShotActivate: \"Lantern\" breaks; pieces to switch on: 2"
    "Shatter: \"Lantern\" breaks"
    # The lantern breaking shows in the picture-in-picture window for two seconds.
    "EventCameraAtGeom: \"LanternView\" shows view 1 in the picture-in-picture window for 2 s"
    "EventCameraAtGeom: \"LanternView\" takes view 1 away after 2 s"
    "Spin: \"Gate\\Fan\" turns 360.0 degrees a second"
    "MatPosAnim: \"Gate\\Door\" plays its key track"
    "MatPosAnim: \"Gate\\Door\" reached the end of its key track"
    # The player's pistol shot from the wall's top at the sentry on the course.
    "Sentry\\Body is hurt: hit in the "
    "AutoExit OK!")
# The main menu opens over the scene as it starts, the recorded arrow keys move its focus to the
# second button and back, and Return on "Start the demo" closes it: the game goes on. Each line
# is looked for after the one before (the focus comes back to the first button).
set(rest "${said}")
foreach(step
    "Menu: the scene's menus hold"
    "Menu: shows \"MainMenu\""
    "Menu: focus on \"StartDemo\""
    "Menu: focus on \"ShowAbout\""
    "Menu: focus on \"StartDemo\""
    "Menu: back in the game"
    # On the ladder Escape opens the pause menu, which pauses the world and the sound until
    # Return on "Resume" closes it.
    "Menu: Escape opens \"InGameMenu\""
    "Menu: the world pauses"
    "Menu: the sound pauses"
    "Menu: shows \"InGameMenu\""
    "Menu: focus on \"ResumeGame\""
    "Menu: the world goes on"
    "Menu: the sound goes on"
    "Menu: back in the game")
  string(FIND "${rest}" "${step}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the menus did not say \"${step}\" in their turn:\n${said}")
  endif()
  string(LENGTH "${step}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
endforeach()
if("${said}" MATCHES "Menu: [^\n]*(no template|no window named|did not all load)")
  message(FATAL_ERROR "the demo's menus are not whole:\n${said}")
endif()
# The walk cycle's root motion carries the walker's group away from where the scene placed it.
string(REGEX MATCH "demo_walker: ends Walk at \\(([-0-9]+), ([-0-9]+), ([-0-9]+)\\)" ended "${said}")
if(NOT ended)
  message(FATAL_ERROR "the game did not say where the walk ended:\n${said}")
endif()
# A character faces -z, so a walk that goes forward ends well short of the start's z of 200.
if(NOT CMAKE_MATCH_3 LESS 100)
  message(FATAL_ERROR "the walker did not walk forward from (-150, 0, 200):\n${said}")
endif()
# Once it stands it looks at the shelf's box, the script's second parameter: a geom that
# resolved.
if("${said}" MATCHES "demo_walker: looks at geom 00000000")
  message(FATAL_ERROR "the walker was given no geom to look at:\n${said}")
endif()
# The patrolling guard's walk requests are taken, and it walks to its first waypoint and on to
# the second, in that order.
set(previous -1)
foreach(line
    "demo_patrol: walks to waypoint 1 at (150, 0, -250) (request answered 2)"
    "demo_patrol: reaches waypoint 1 at"
    "demo_patrol: walks to waypoint 2 at (-100, 0, -400) (request answered 2)"
    "demo_patrol: reaches waypoint 2 at")
  string(FIND "${said}" "${line}" at)
  if(at EQUAL -1 OR NOT at GREATER previous)
    message(FATAL_ERROR "the patrolling guard did not say \"${line}\" in its turn:\n${said}")
  endif()
  set(previous ${at})
endforeach()
# The guard's pistol fires once (its state reads firing) and the shot hits the lantern it
# aimed at.
string(REGEX MATCH "demo_guard: fires at the lantern ([0-9a-f]+) \\(pistol state 8\\)" fired "${said}")
if(NOT fired)
  message(FATAL_ERROR "the guard did not fire its pistol:\n${said}")
endif()
string(FIND "${said}" "demo_guard: the shot hit geom ${CMAKE_MATCH_1}" hit)
if(hit EQUAL -1)
  message(FATAL_ERROR "the guard's shot did not hit the lantern ${CMAKE_MATCH_1}:\n${said}")
endif()
# The game characters, the patrolling guard, the sentry on the course and the lookout north of the
# start, hear the shot through their hearing, from where the pistol fired, once the guard has
# fired, and turn toward the shooter; each once.
string(FIND "${said}" "demo_guard: fires at the lantern" fired_at)
foreach(hearer "Patrol\\Body" "Sentry\\Body" "Lookout\\Ground")
  string(FIND "${said}" "${hearer} hears the shot at (150, 100, -120) and turns toward" heard_at)
  if(heard_at EQUAL -1 OR heard_at LESS fired_at)
    message(FATAL_ERROR "${hearer} did not hear the guard's shot:\n${said}")
  endif()
endforeach()
string(REGEX MATCHALL "hears the shot" heard "${said}")
list(LENGTH heard heard_count)
if(NOT heard_count EQUAL 3)
  message(FATAL_ERROR "the shot was heard ${heard_count} times, not once by each game character:\n${said}")
endif()
# The crowd in the room's corner panics once the guard fires: the shot's launch
# panics the people around the shooter, and the crowd says so once, as the guard fires.
string(FIND "${said}" "demo_guard: draws the pistol" fire_at)
string(REGEX MATCH "Crowd \"Crowd\": [0-9]+ people panic around \\([-0-9]+, [-0-9]+, [-0-9]+\\)" panicked "${said}")
if(NOT panicked)
  message(FATAL_ERROR "the corner's crowd did not panic at the guard's shot:\n${said}")
endif()
string(FIND "${said}" "${panicked}" panic_at)
if(panic_at LESS fire_at)
  message(FATAL_ERROR "the corner's crowd panicked before the guard drew its pistol:\n${said}")
endif()
string(REGEX MATCHALL "people panic around" panics "${said}")
list(LENGTH panics panic_count)
if(NOT panic_count EQUAL 1)
  message(FATAL_ERROR "the corner's crowd said ${panic_count} times that it panics:\n${said}")
endif()
# The player's recorded run (main.ini's "PlayFile") walks it up the ramp, stops it by the wrench,
# which it picks up, takes it on past the banner, which it pushes aside, to the wall and up the
# ladder onto it: the lines come in that order, and where the player stands shows it went up.
set(previous -1)
foreach(step
    "demo_player: starts at (400, 0, -380)"
    "demo_player: is on the ramp at"
    "demo_player: is at the top of the ramp at"
    "demo_player: holds the wrench at"
    "Cloth \"Banner\": first pushed by \"Player\""
    "demo_player: is at the wall at"
    "demo_player: climbs the ladder at"
    "demo_player: stands on top of the wall at (400, 216, "
    "demo_player: asks for the closing film"
    "Movies/Closing.vqv: 64x48, 6 frames at 10/1 a second, with sound, 1 subtitles"
    "Video: subtitle 0-5: Dawn over the harbour")
  string(FIND "${said}" "${step}" at)
  if(at EQUAL -1 OR NOT at GREATER previous)
    message(FATAL_ERROR "the recorded run did not take the player to \"${step}\" in its turn:\n${said}")
  endif()
  set(previous ${at})
endforeach()
string(REGEX MATCH "demo_player: holds the wrench at \\(([-0-9]+), ([-0-9]+), ([-0-9]+)\\)" held "${said}")
if(NOT held OR CMAKE_MATCH_2 LESS 50 OR CMAKE_MATCH_3 GREATER -700)
  message(FATAL_ERROR "the player did not pick the wrench up on the platform:\n${said}")
endif()
# The sentry beside the ramp shoots only a player who comes up to him on the ground: the run
# passes him on the ramp.
if("${said}" MATCHES "demo_sentry: fires")
  message(FATAL_ERROR "the sentry fired at the player on the demo's run:\n${said}")
endif()
if("${said}" MATCHES "Playback of [^ ]+ ended")
  message(FATAL_ERROR "the recorded run ended before the game did:\n${said}")
endif()
message(STATUS "${said}")

# --- The demo's car: its script sends it round its road, and it comes to rest where it set off
# (its front axle at the road's end, its origin within a car's length of it).
expect_said("the demo's car"
    "demo_car: drives geom"
    "demo_car: the car sets off round its road to (-250, 0, -331) (answered 1, 1)")
# While the car drives, the patrolling guard, whose rounds run along its road, steps out of its
# way once (the car's body, an obstacle in the navigation, pushes the guard's walker aside).
string(FIND "${said}" "demo_car: the car sets off round its road" set_off_at)
string(FIND "${said}" "demo_car: the car has come to rest" rest_at)
string(REGEX MATCHALL "Boid of \"Patrol\\\\Body\": steps out of an obstacle's way" stepped "${said}")
list(LENGTH stepped stepped_count)
string(FIND "${said}" "Boid of \"Patrol\\Body\": steps out of an obstacle's way" stepped_at)
if(NOT stepped_count EQUAL 1 OR stepped_at LESS set_off_at OR stepped_at GREATER rest_at)
  message(FATAL_ERROR "the patrolling guard did not step out of the driving car's way once:\n${said}")
endif()
string(REGEX MATCH "demo_car: the car has come to rest after its lap at \\(([-0-9]+), ([-0-9]+)\\)" rest "${said}")
if(NOT rest OR CMAKE_MATCH_1 LESS -330 OR CMAKE_MATCH_1 GREATER -170 OR CMAKE_MATCH_2 LESS -450
   OR CMAKE_MATCH_2 GREATER -250)
  message(FATAL_ERROR "the car did not come to rest after its lap where it set off:\n${said}")
endif()
