# The Windows build's own steps (cross-compiled with cmake/mingw-w64-x86_64.cmake).

# Every executable carries the manifest (cmake/windows/qelt.manifest): the tests open the
# same files through the same libraries as the programs. Called once all targets exist.
function(qelt_windows_manifest_everywhere)
  set(rc ${CMAKE_BINARY_DIR}/qelt_manifest.rc)
  file(WRITE ${rc} "1 24 \"${CMAKE_SOURCE_DIR}/cmake/windows/qelt.manifest\"\n")
  set(pending ${CMAKE_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(imported ${target} IMPORTED)
      if(type STREQUAL "EXECUTABLE" AND NOT imported)
        target_sources(${target} PRIVATE ${rc})
      endif()
    endforeach()
  endwhile()
endfunction()

# Test sources that use POSIX calls (fork, setenv, mode bits, /proc, POSIX sockets in the
# test peers) and have no Windows form yet: left out of the Windows build, each listed with
# its reason in README.md ("Windows") and by tests/windows/run. A test program or helper
# library left with none of its sources, or linking a helper left out, is left out whole.
set(QELT_WINDOWS_PENDING_SOURCES)

# Removes the pending sources from the list named by sources_var; sets left_out_var to those
# it removed. Records them for the build folder's list (windows-pending.txt).
function(qelt_windows_drop_pending sources_var left_out_var)
  set(kept)
  set(dropped)
  foreach(source IN LISTS ${sources_var})
    get_filename_component(full ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${full})
    if(relative IN_LIST QELT_WINDOWS_PENDING_SOURCES)
      list(APPEND dropped ${relative})
      file(APPEND ${PROJECT_BINARY_DIR}/windows-pending.txt "source ${relative}\n")
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${sources_var} ${kept} PARENT_SCOPE)
  set(${left_out_var} ${dropped} PARENT_SCOPE)
endfunction()

# Whether a target of that name was left out (a helper library whose sources are pending).
function(qelt_windows_left_out libs result)
  get_property(left GLOBAL PROPERTY QELT_WINDOWS_LEFT_OUT)
  set(found OFF)
  foreach(lib IN LISTS libs)
    if(lib IN_LIST left)
      set(found ON)
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

function(qelt_windows_leave_out target)
  set_property(GLOBAL APPEND PROPERTY QELT_WINDOWS_LEFT_OUT ${target})
  file(APPEND ${PROJECT_BINARY_DIR}/windows-pending.txt "target ${target}\n")
endfunction()
