# The window (Qt) and the program. Included from CMakeLists.txt when building with Qt.
# The program's icon, apart so that the package's build draws it without the window.
add_library(qelt_program_icon STATIC pictures/program_icon.cpp)
target_include_directories(qelt_program_icon PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qelt_program_icon PUBLIC Qt6::Gui PRIVATE qelt_qt_flags)

add_library(qelt_shell STATIC
  bottom_bar.cpp browser_factory.cpp browser_frame.cpp controls.cpp help_page.cpp
  list_group.cpp main_toolbar.cpp main_window.cpp monitor_page.cpp record_list_view.cpp
  record_table_model.cpp settings_page.cpp mail_template_editor.cpp sign_in_page.cpp sold_page.cpp
  stock_page.cpp pictures/pictures.cpp monitor_switch.cpp mail_login_check.cpp mail_login_button.cpp
  application.cpp mail_account_group.cpp settings_saver.cpp background_task.cpp list_export.cpp
  sales_statistics_dialog.cpp sign_in_renewal.cpp unserved_actions.cpp unserved_panel.cpp
  health_look.cpp health_presenter.cpp health_status_line.cpp health_history_dialog.cpp
  tray_surface.cpp tray_icon.cpp window_health.cpp pictures/state_icon.cpp
  window_host.cpp program.cpp window_commands.cpp unattended_dialog.cpp autostart_entry.cpp
  kept_settings.cpp list_safety.cpp stock_add_notes.cpp first_run_checklist.cpp
  product_stock_model.cpp product_stock_view.cpp lookup_box.cpp)
target_include_directories(qelt_shell PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qelt_shell
  PUBLIC qelt_health qelt_records qelt_settings qelt_stock qelt_sales qelt_monitor qelt_mail qelt_web qelt_platform_qt
         qelt_platform_browser qelt_program_icon qelt_commands qelt_alerts qelt_session qelt_lookup Qt6::Widgets Qt6::WebEngineWidgets Qt6::Charts
  PRIVATE qelt_qt_flags)
# The shipped help and announcement pages: qrc:/pages/help.html, qrc:/pages/announcement.html.
qt_add_resources(qelt_shell pages PREFIX / FILES pages/help.html pages/announcement.html)

add_executable(qelt main.cpp)
target_link_libraries(qelt PRIVATE qelt_shell qelt_qt_flags)
# `qelt --headless` and the seller's commands exec qelt-headless from the same folder.
add_dependencies(qelt qelt-headless)
set_target_properties(qelt PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# Writes a picture of each page; used by tools/screenshot.
add_executable(qelt_screenshot screenshot_main.cpp screenshot_health.cpp screenshot_steps.cpp
                               screenshot_window.cpp)
target_link_libraries(qelt_screenshot PRIVATE qelt_shell qelt_qt_flags)

# Qt's widget base, parsed once for the library instead of once per page.
target_precompile_headers(qelt_shell PRIVATE <QApplication> <QWidget> <QUrl> <QString>)
