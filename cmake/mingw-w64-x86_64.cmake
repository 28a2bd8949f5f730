# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix flavour, whose
# libstdc++ has std::thread), against the libraries tools/cross-deps builds into a prefix.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQELT_MINGW_PREFIX=...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QELT_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QELT_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QELT_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${QELT_MINGW_HOST}-windres)
set(CMAKE_AR ${QELT_MINGW_HOST}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QELT_MINGW_HOST}-ranlib CACHE FILEPATH "")

if(NOT QELT_MINGW_PREFIX)
  if(DEFINED ENV{QELT_MINGW_PREFIX})
    set(QELT_MINGW_PREFIX $ENV{QELT_MINGW_PREFIX})
  else()
    set(QELT_MINGW_PREFIX $ENV{HOME}/.cache/qelt-mingw)
  endif()
endif()
set(QELT_MINGW_PREFIX ${QELT_MINGW_PREFIX} CACHE PATH "The cross-built libraries (tools/cross-deps)")
# Try-compiles (curl's checks) run in projects of their own: hand them the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QELT_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${QELT_MINGW_PREFIX} /usr/${QELT_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only in the prefix: the host's .pc files describe Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} ${QELT_MINGW_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(OPENSSL_ROOT_DIR ${QELT_MINGW_PREFIX})
set(OPENSSL_USE_STATIC_LIBS ON)

# Everything static, the compiler's own runtime too: the programs run without DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests run through wine: Debian's wine package puts it on PATH, wine64 alone only under
# /usr/lib/wine.
find_program(QELT_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QELT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QELT_WINE})
endif()
