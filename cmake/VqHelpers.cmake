# vq_add_library(NAME SOURCES ... [DEPS ...])
#   One static library per folder; DEPS are the layers below it.
function(vq_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(${name} STATIC ${A_SOURCES})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    # A layer whose first sources have not landed yet still takes part in the link order.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# vq_add_test(NAME SOURCES ... [DEPS ...])
#   A GoogleTest executable registered with CTest; its working directory is the build folder
#   of the test so tests may write scratch files next to themselves. With VQ_TEST_PER_CASE
#   each test case is a CTest test of its own (ctest -R CASE); without it the executable is
#   one CTest test that runs all its cases in one process, which spares a process start per
#   case and the listing of the cases at build time (CI: the same tests in a third of the
#   time). Its failures are then named in its output.
function(vq_add_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  if(NOT VQ_OPTIMIZE_TESTS)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  set(environment "VQ_SOURCE_DIR=${CMAKE_SOURCE_DIR};SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  if(VQ_TEST_PER_CASE)
    include(GoogleTest)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES ENVIRONMENT "${environment}" DISCOVERY_TIMEOUT 60)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # All the cases of a program together: longer than the time a single case is given.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 1800)
  endif()
endfunction()

# vq_add_gl_test(NAME SOURCES ... [DEPS ...] LABELS ... [ENVIRONMENT ...] [RESOURCE_LOCK NAME]
#                [LIST_CASES_BEFORE_TESTS])
#   A GoogleTest executable whose cases draw through OpenGL on Mesa's software rasteriser
#   (two threads); each case is a CTest test of its own, with the labels and the environment
#   given (SDL's audio on its dummy driver). Cases holding the same resource lock never run
#   at the same time (windows on one screen would cover each other). The properties reach
#   the cases through a script of their own: the case discovery passes only the first item of
#   a list-valued property on. LIST_CASES_BEFORE_TESTS lists the cases when the tests run
#   instead of after the build: for cases made from files the program reads (one per
#   reference image), which may change without the program being built again.
function(vq_add_gl_test name)
  cmake_parse_arguments(A "LIST_CASES_BEFORE_TESTS" "RESOURCE_LOCK" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  set(mode POST_BUILD)
  if(A_LIST_CASES_BEFORE_TESTS)
    set(mode PRE_TEST)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TEST_LIST ${name}_CASES
                       DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${mode})
  set(environment LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy
                  ${A_ENVIRONMENT})
  set(lock "")
  if(A_RESOURCE_LOCK)
    set(lock " RESOURCE_LOCK ${A_RESOURCE_LOCK}")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${script}"
       "if(${name}_CASES)\n"
       "  set_tests_properties(\${${name}_CASES} PROPERTIES LABELS \"${A_LABELS}\" ENVIRONMENT \"${environment}\"${lock})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# vq_add_bench(NAME SOURCES ... [DEPS ...])
#   A Google Benchmark program, and with the tests its smoke run: the CTest test NAME_smoke
#   (label `bench`) runs every benchmark of it once for a moment, timing nothing, and fails
#   when the program fails or a benchmark reports an error (cmake/VqBenchSmoke.cmake). A
#   benchmark that aborts or whose sides disagree is then a failing test, not a surprise on
#   the day someone times it.
function(vq_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  if(NOT VQ_OPTIMIZE_BENCH)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(VQ_BUILD_TESTS)
    add_test(NAME ${name}_smoke
             COMMAND ${CMAKE_COMMAND} -DBENCH=$<TARGET_FILE:${name}> -DOUT=${CMAKE_CURRENT_BINARY_DIR}/${name}.smoke.json
                     -P ${CMAKE_SOURCE_DIR}/cmake/VqBenchSmoke.cmake
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # Benchmarks that draw do so headless on Mesa's llvmpipe, with two threads.
    set_tests_properties(${name}_smoke PROPERTIES LABELS bench ENVIRONMENT
      "LIBGL_ALWAYS_SOFTWARE=1;GALLIUM_DRIVER=llvmpipe;LP_NUM_THREADS=2;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;VQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
endfunction()
