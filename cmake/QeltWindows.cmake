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
