# vintor_add_gtest(NAME SOURCES... LIBS... [WRAPPER script] [LABELS ...] [TIMEOUT s])
# Builds one GoogleTest program and registers its cases with CTest. Tests always run with the
# offscreen Qt platform and private per-test HOME/XDG folders (set up by tests/support/run-isolated.sh);
# WRAPPER names an extra script from tests/support that starts a service around the program.
function(vintor_add_gtest name)
  cmake_parse_arguments(T "" "WRAPPER;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock vintor_test_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(launcher ${PROJECT_SOURCE_DIR}/tests/support/run-isolated.sh)
  if(T_WRAPPER)
    list(APPEND launcher ${PROJECT_SOURCE_DIR}/tests/support/${T_WRAPPER})
  endif()
  add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
