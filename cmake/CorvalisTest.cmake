# corvalis_add_test(<name> SOURCES <files...> [LIBS <targets...>] [RESOURCE_LOCK <locks...>]
#                   [TIMEOUT <seconds>] [LABELS <labels...>])
# One QtTest executable per class or feature. CORVALIS_TEST_SOURCE_DIR points at the
# test's own source folder, so fixture files are found relative to it.
function(corvalis_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE corvalis_flags corvalis_testsupport Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    CORVALIS_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    CORVALIS_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # CTest's resource locks only order the tests of one ctest run; the fixed ports (26268,
  # 1080, 21, 8443) belong to the whole machine, so a second build folder's run on the same
  # host waits on the same lock file instead of failing on a port in use.
  set(command $<TARGET_FILE:${name}>)
  if(T_RESOURCE_LOCK)
    list(SORT T_RESOURCE_LOCK)  # one order for every test: no two runs can deadlock
    foreach(lock IN LISTS T_RESOURCE_LOCK)
      list(PREPEND command flock -o /tmp/corvalis-test-${lock}.lock)
    endforeach()
  endif()
  add_test(NAME ${name} COMMAND ${command})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
