# kv_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [SERIAL])
# One GoogleTest executable, registered test by test with ctest. SERIAL runs each of its tests
# alone: whole-program runs whose timing a fully loaded machine would upset.
include(GoogleTest)
function(kv_add_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  string(REPLACE ";" "\\;" T_LABELS "${T_LABELS}")
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${T_LABELS}" RUN_SERIAL ${serial}
    DISCOVERY_TIMEOUT 60)
endfunction()
