# veltra_add_test(<name> SOURCES <files...> [LIBS <targets...>] LABELS <labels...> [TIMEOUT <s>]
#                 [ENV <VAR=value...>] [FUNCTIONS <test functions...>])
#
# One QtTest executable registered with CTest. Every suite runs under the offscreen platform with a
# private runtime directory, so suites never need a display and never share sockets or settings.
# ENV adds variables to that environment (a screen scale, for instance). FUNCTIONS registers the
# executable once per test function instead (<name>.<function>), so that the long parts of a
# suite run side by side; TIMEOUT then holds for each of them.
set(VELTRA_TEST_RUNTIME_DIR "${CMAKE_BINARY_DIR}/test-runtime")
file(MAKE_DIRECTORY "${VELTRA_TEST_RUNTIME_DIR}")
file(CHMOD "${VELTRA_TEST_RUNTIME_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# A suite's time limit is there to end a suite that hangs, not to judge speed: a machine shared
# with other work, or one with two cores, runs a suite many times slower than an idle one. Every
# limit is multiplied by this factor.
set(VELTRA_TEST_TIMEOUT_FACTOR 5 CACHE STRING "Multiplies the time limit of every test suite")

function(veltra_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;FUNCTIONS" ${ARGN})
  if(NOT T_LABELS)
    message(FATAL_ERROR "veltra_add_test(${name}): LABELS is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${VELTRA_TEST_TIMEOUT_FACTOR}")
  # The sanitizers make a suite several times slower, and more so on a busy two-core machine; the
  # limit is there to stop a hung suite, not to time a slow one.
  if(VELTRA_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test veltra_warnings ${T_LIBS})
  if(NOT T_FUNCTIONS)
    _veltra_register_test(${name} ${name})
    return()
  endif()
  foreach(function IN LISTS T_FUNCTIONS)
    _veltra_register_test(${name}.${function} ${name} ${function})
  endforeach()
endfunction()

# Registers `test` to run `executable` with the arguments that follow, in the environment of
# veltra_add_test (its T_ variables), with a home folder of its own.
macro(_veltra_register_test test executable)
  add_test(NAME ${test} COMMAND ${executable} ${ARGN})
  set(home "${VELTRA_TEST_RUNTIME_DIR}/${test}-home")
  file(MAKE_DIRECTORY "${home}")
  set(env "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${VELTRA_TEST_RUNTIME_DIR};HOME=${home};XDG_CONFIG_HOME=${home}/.config;QT_LOGGING_RULES=*.debug=false")
  # QtTest ends a single test function after five minutes of its own; the suite's limit above is
  # the one that judges a hang, so a test function may take as long as its whole suite may.
  math(EXPR function_ms "${T_TIMEOUT} * 1000")
  list(APPEND env "QTEST_FUNCTION_TIMEOUT=${function_ms}")
  # Leaks that system libraries make on their own are listed, with why, in tests/lsan.supp.
  if(VELTRA_SANITIZE)
    list(APPEND env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  endif()
  list(APPEND env ${T_ENV})
  set_tests_properties(${test} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${env}")
endmacro()
