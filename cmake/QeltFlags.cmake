# Flags every target of the project shares, carried by one INTERFACE target.
add_library(qelt_flags INTERFACE)
target_compile_features(qelt_flags INTERFACE cxx_std_20)
target_compile_options(qelt_flags INTERFACE -Wall -Wextra)
if(QELT_WERROR)
  target_compile_options(qelt_flags INTERFACE -Werror)
endif()
if(QELT_SANITIZE)
  target_compile_options(qelt_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
  target_link_options(qelt_flags INTERFACE -fsanitize=address,undefined)
endif()
set(CMAKE_CXX_EXTENSIONS OFF)

# Qt targets get the strict casts: a GBK byte string becomes a QString only through
# the one named conversion in platform/qt.
add_library(qelt_qt_flags INTERFACE)
target_link_libraries(qelt_qt_flags INTERFACE qelt_flags)
target_compile_definitions(qelt_qt_flags INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                                   QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING)

# Qt's code generators (moc and the others qt_standard_project_setup turns on) run only for
# the targets that use Qt: for a core library or a core test each would be a step of its own
# that scans the sources and compiles an empty file. Called once all targets exist.
function(qelt_qt_generators_where_used)
  set(pending ${CMAKE_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        qelt_uses_qt(${target} uses)
        if(NOT uses)
          set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()

# Whether target links Qt, itself or through the project's targets it links.
function(qelt_uses_qt target result)
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  set(found OFF)
  foreach(lib IN LISTS libs interface)
    if(lib MATCHES "Qt6::|^qelt_qt_flags$")
      set(found ON)
      break()
    elseif(TARGET ${lib} AND lib MATCHES "^qelt_")
      qelt_uses_qt(${lib} found)
      if(found)
        break()
      endif()
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()
