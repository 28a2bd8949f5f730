# Widget tests of the window, on the offscreen platform.

# The fixtures several tests share, each compiled once: the window over a temporary data
# folder; the whole road against the sandbox; the program as a child process.
qelt_test_library(NAME qelt_window_fixture SOURCES window_fixture.cpp
                  LIBS qelt_shell qelt_test_support Qt6::Test GUI)
qelt_test_library(NAME qelt_road_fixture SOURCES road_fixture.cpp LIBS qelt_window_fixture GUI)
qelt_test_library(NAME qelt_program_child SOURCES program_child.cpp LIBS qelt_window_fixture GUI)

qelt_test(NAME window_test
  SOURCES window_initial_test.cpp window_pages_test.cpp window_stock_test.cpp
          window_lists_test.cpp window_files_test.cpp window_mode_test.cpp
          window_browsers_test.cpp window_accessibility_test.cpp window_mail_server_test.cpp
          window_mail_template_test.cpp window_stock_tools_test.cpp window_unserved_test.cpp
          background_task_test.cpp settings_saver_test.cpp window_product_stock_test.cpp
  LIBS qelt_window_fixture
  GUI)

# The search box and the sold page's resend, served by a worker over the window's host.
qelt_test(NAME window_lookup_test SOURCES window_lookup_test.cpp
          LIBS qelt_window_fixture qelt_smtp_peer GUI)

# What the seller sets outlasts a restart: qelt.ini, the keyring, the autostart entry.
qelt_test(NAME window_kept_test SOURCES window_kept_test.cpp LIBS qelt_window_fixture GUI)

# A new seller guided: the checklist, the help page, the tray's sale notice.
qelt_test(NAME window_guided_test SOURCES window_guided_test.cpp recording_tray.cpp
          LIBS qelt_window_fixture GUI)

# Qt's own texts in Chinese.
qelt_test(NAME window_chinese_test SOURCES window_chinese_test.cpp
          LIBS qelt_platform_qt Qt6::Widgets GUI)

# Room: the window grows and shrinks, 待处理 shows its rows and columns, no text of ours is cut.
qelt_test(NAME window_room_test SOURCES window_room_test.cpp LIBS qelt_window_fixture GUI)

# The shop's state in the window and the tray, closing to the tray.
qelt_test(NAME window_health_test
  SOURCES window_health_test.cpp road_tray_test.cpp recording_tray.cpp
  LIBS qelt_road_fixture
  GUI)

# Starts the real Qt WebEngine.
qelt_test(NAME window_web_engine_test
  SOURCES window_web_engine_test.cpp
  LIBS qelt_shell qelt_test_support Qt6::Test
  GUI)

# The whole road against the sandbox: record page, mail sink and the real window.
qelt_test(NAME road_test
  SOURCES road_test.cpp road_hostile_test.cpp road_mail_server_test.cpp road_mail_template_test.cpp
          road_unserved_test.cpp
  LIBS qelt_road_fixture
  GUI)

# SIGKILL at random moments of the whole road, and a restart after each.
qelt_test(NAME kill_test SOURCES kill_test.cpp LIBS qelt_road_fixture qelt_program_child GUI)

# Hostile seller input: huge lines and pastes, control characters, odd separators, a data
# folder that cannot be written.
qelt_test(NAME bad_input_test SOURCES bad_input_test.cpp LIBS qelt_window_fixture GUI)

# The program left running against the sandbox; only with QELT_SOAK_MINUTES set
# (tools/soak-run), skipped otherwise.
qelt_test(NAME soak_test SOURCES soak_test.cpp LIBS qelt_road_fixture qelt_program_child GUI)

# The start over the data folder: one program per folder, unreadable lists, the cookie jar.
qelt_test(NAME data_folder_test
  SOURCES data_folder_test.cpp
  LIBS qelt_program_child
  GUI)

# The sign-in against the sandbox: kept across a restart, renewed while monitoring.
qelt_test(NAME road_sign_in_test SOURCES road_sign_in_test.cpp LIBS qelt_road_fixture GUI)

# The seller's commands served by the window while it holds the data folder.
qelt_test(NAME window_commands_test SOURCES window_commands_test.cpp
          LIBS qelt_window_fixture qelt_headless GUI)
