# qelt_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [GUI])
# One GoogleTest executable; each test case becomes its own CTest test.
# GUI tests run on Qt's offscreen platform and are left out of core-only builds.
#
# qelt_test_library(NAME <name> SOURCES <files...> LIBS <targets...> [GUI])
# A static library of helpers that only tests link (fixtures, peers): compiled like the tests.
include(GoogleTest)
if(WIN32)
  include(QeltWindows)
  file(REMOVE ${PROJECT_BINARY_DIR}/windows-pending.txt)
endif()

# The test code's own flags, after the build type's: the code under test keeps the build
# type's optimisation, while the test units (GoogleTest's macros make many small functions
# of each case) compile in about half the time at -Og. Debug builds keep their -O0.
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
  set(qelt_test_cxx_flags_default -Og)
else()
  set(qelt_test_cxx_flags_default "")
endif()
set(QELT_TEST_CXX_FLAGS "${qelt_test_cxx_flags_default}" CACHE STRING
    "Compile flags of the test code, after the build type's (the code under test keeps those)")

# Makes the hosts of the tests' precompiled headers: GoogleTest's header (every test unit
# includes it), and for widget tests Qt's widget base too, parsed once per build instead of
# once per unit. Called once, from tests/support. A host compiles with the same flags as its
# users, or the compiler refuses the header (-Winvalid-pch, an error under -Werror).
function(qelt_test_precompiled_headers)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/precompiled_header_host.cpp
       "// Compiles nothing: the target exists for its precompiled header.\n")
  add_library(qelt_test_pch OBJECT ${CMAKE_CURRENT_BINARY_DIR}/precompiled_header_host.cpp)
  target_link_libraries(qelt_test_pch PRIVATE GTest::gtest qelt_flags)
  qelt_test_code_flags(qelt_test_pch)
  target_precompile_headers(qelt_test_pch PRIVATE <gtest/gtest.h>)
  if(QELT_WITH_QT)
    add_library(qelt_gui_test_pch OBJECT ${CMAKE_CURRENT_BINARY_DIR}/precompiled_header_host.cpp)
    # Qt Core's definitions only, which every Qt test has (a header's user must have each
    # definition the header was made with), and the widget headers' folders.
    target_link_libraries(qelt_gui_test_pch PRIVATE GTest::gtest Qt6::Core qelt_qt_flags)
    target_include_directories(qelt_gui_test_pch SYSTEM PRIVATE
                               $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
    qelt_test_code_flags(qelt_gui_test_pch)
    # No QtTest header here: Qt's test macros read per-folder definitions.
    target_precompile_headers(qelt_gui_test_pch PRIVATE <gtest/gtest.h> <QApplication> <QWidget>
                                                        <QUrl> <QString>)
  endif()
endfunction()

# The test code's flags (QELT_TEST_CXX_FLAGS) on target; marks it as test code.
function(qelt_test_code_flags target)
  separate_arguments(flags UNIX_COMMAND "${QELT_TEST_CXX_FLAGS}")
  target_compile_options(${target} PRIVATE ${flags})
  set_target_properties(${target} PROPERTIES QELT_TEST_CODE ON)
endfunction()

# The test code's flags and the precompiled header of its kind on target.
function(qelt_test_code target gui)
  qelt_test_code_flags(${target})
  if(gui)
    target_precompile_headers(${target} REUSE_FROM qelt_gui_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM qelt_test_pch)
  endif()
endfunction()

# Test code that uses Qt, with widgets or without, compiles as the widget tests do: the strict
# casts, Qt's -fPIC and their precompiled header.
function(qelt_test_kind target)
  qelt_uses_qt(${target} uses_qt)
  if(uses_qt)
    target_link_libraries(${target} PRIVATE qelt_qt_flags)
  endif()
  qelt_test_code(${target} "${uses_qt}")
endfunction()

function(qelt_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_GUI AND NOT QELT_WITH_QT)
    return()
  endif()
  if(WIN32)
    qelt_windows_drop_pending(T_SOURCES dropped)
    qelt_windows_left_out("${T_LIBS}" needs_left_out)
    if(NOT T_SOURCES OR needs_left_out)
      qelt_windows_leave_out(${T_NAME})
      return()
    endif()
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
  qelt_test_kind(${T_NAME})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" ENVIRONMENT "QELT_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT 120)
endfunction()

function(qelt_test_library)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  if(T_GUI AND NOT QELT_WITH_QT)
    return()
  endif()
  if(WIN32)
    qelt_windows_drop_pending(T_SOURCES dropped)
    qelt_windows_left_out("${T_LIBS}" needs_left_out)
    if(dropped OR needs_left_out)
      qelt_windows_leave_out(${T_NAME})
      return()
    endif()
  endif()
  add_library(${T_NAME} STATIC ${T_SOURCES})
  target_include_directories(${T_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${T_NAME} PUBLIC ${T_LIBS} GTest::gtest PRIVATE qelt_flags)
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE qelt_qt_flags)
  endif()
  qelt_test_kind(${T_NAME})
endfunction()
