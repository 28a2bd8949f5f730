# The lists, their files and the settings: no Qt.
qelt_test(NAME shell_core_test
  SOURCES record_list_test.cpp record_file_test.cpp settings_test.cpp
  LIBS qelt_shell_core qelt_test_support)

# A libFuzzer target (configure with clang); the test runs it briefly as a smoke check.
if(QELT_FUZZ)
  add_executable(record_file_fuzz record_file_fuzz.cpp)
  target_link_libraries(record_file_fuzz PRIVATE qelt_shell_core qelt_flags)
  target_compile_options(record_file_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(record_file_fuzz PRIVATE -fsanitize=fuzzer)
  add_test(NAME record_file_fuzz COMMAND record_file_fuzz -runs=20000 -max_len=4096)
  set_tests_properties(record_file_fuzz PROPERTIES LABELS "core;fuzz" TIMEOUT 300)
endif()
