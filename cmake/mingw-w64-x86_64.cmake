# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix
# threading variant, which std::thread and std::mutex need).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DQUORLIN_WINDOWS_PREFIX=/abs/prefix ...
#
# QUORLIN_WINDOWS_PREFIX is where the Windows builds of the libraries live
# (scripts/build-windows.sh fills it); libraries and headers are looked up
# there and in MinGW's own folder only, never among the Linux ones.
set(CMAKE_SYSTEM_NAME Windows)
# libjpeg-turbo chooses its SIMD code from this name.
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(QUORLIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORLIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORLIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORLIN_MINGW_TRIPLE}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORLIN_MINGW_TRIPLE})
if(QUORLIN_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QUORLIN_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib's own build installs a DLL beside its static library; the static one
# is the one a single-file program needs.
set(ZLIB_USE_STATIC_LIBS ON)

# MinGW's default printf and strtod come from the old msvcrt and differ from
# glibc's (rounding of "%.13g", exponent digits, hexadecimal and long
# inputs). The engine's number conversions must give the same bytes on both
# systems, so the C library's conforming implementations are used instead.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")

# One .exe that runs on a clean Windows: the C++ runtime, libgcc and
# winpthreads are linked in, so only the system's own DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
