# The lists, their files and the settings: no Qt.
qelt_test(NAME shell_core_test
  SOURCES record_list_test.cpp record_file_test.cpp journal_file_test.cpp
    settings_test.cpp
  LIBS qelt_shell_core qelt_test_support)
