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
