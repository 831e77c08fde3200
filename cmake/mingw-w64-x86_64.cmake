# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, so std::thread works) and runs the results under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELTO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELTO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELTO_MINGW_TRIPLE}-windres)

# The libraries that scripts/bootstrap cross-builds live outside the clone, in
# the cache folder the environment names at each configure. The build reaches
# them through a link of its own, so that what it found there stays valid
# when a later run names another cache (the CI's empty one, say). Compiler
# checks get the same link from the build they check for.
get_property(velto_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT velto_try_compile)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(velto_cache "$ENV{XDG_CACHE_HOME}")
  else()
    set(velto_cache "$ENV{HOME}/.cache")
  endif()
  set(VELTO_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/windows-deps" CACHE PATH
      "Link to the cross-built Windows libraries" FORCE)
  file(CREATE_LINK "${velto_cache}/velto-win64/prefix" "${VELTO_WINDOWS_DEPS}" SYMBOLIC)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELTO_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${VELTO_MINGW_TRIPLE} ${VELTO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the cross-built libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "${VELTO_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# One self-contained program file: no runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs of the build (the page packer) and the tests run under Wine, in a
# prefix of this build's own, quietly, without Wine's browser and .NET.
set(CMAKE_CROSSCOMPILING_EMULATOR env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=" wine)
