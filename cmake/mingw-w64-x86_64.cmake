# Cross-compiles for 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix: the
# posix thread model, which std::thread and std::mutex need). Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TREVALO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TREVALO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TREVALO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TREVALO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TREVALO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The executables carry the MinGW run-time inside them, so that Wine (or a bare Windows) needs
# no DLL from the toolchain beside them.
# A thread's stack is 16 MiB, as on Linux (8) rather than Windows' 1: an HTML parser walks a
# deeply nested listing recursively, and every thread without a size of its own (the worker's
# QThread, the network search's pool) takes the executable's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--stack,16777216")
# Every library found is the static one (zlib comes with an import library beside it).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TREVALO_WINE wine)
  if(TREVALO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TREVALO_WINE})
  endif()
endif()

# The libraries of Trevalo.exe (Qt, curl, Poco, libarchive, gumbo, GoogleTest), cross-built by
# scripts/setup-windows into a cache folder that it names; scripts/test-windows passes it on.
if(NOT TREVALO_WINDOWS_LIBS AND DEFINED ENV{TREVALO_WINDOWS_LIBS})
  set(TREVALO_WINDOWS_LIBS "$ENV{TREVALO_WINDOWS_LIBS}")
endif()
if(TREVALO_WINDOWS_LIBS)
  set(TREVALO_WINDOWS_LIBS "${TREVALO_WINDOWS_LIBS}" CACHE PATH "Windows libraries from scripts/setup-windows")
  list(APPEND CMAKE_FIND_ROOT_PATH ${TREVALO_WINDOWS_LIBS})
  list(APPEND CMAKE_PREFIX_PATH ${TREVALO_WINDOWS_LIBS})
  # Qt's build tools (moc, rcc, uic) are the host's own Qt 6.4.2, Debian's.
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
  set(ENV{PKG_CONFIG_LIBDIR} "${TREVALO_WINDOWS_LIBS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
