# qelt_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [GUI])
# One GoogleTest executable; each test case becomes its own CTest test.
# GUI tests run on Qt's offscreen platform and are left out of core-only builds.
include(GoogleTest)
function(qelt_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_GUI AND NOT QELT_WITH_QT)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock qelt_flags)
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE qelt_qt_flags qelt_gui_test_main)
    # The test's main puts Qt on the offscreen platform.
    set(labels gui ${T_LABELS})
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
    set(labels core ${T_LABELS})
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" ENVIRONMENT "QELT_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT 120)
endfunction()
