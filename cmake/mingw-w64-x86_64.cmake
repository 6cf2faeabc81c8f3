# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads flavour, which
# std::thread and std::mutex need). Programs are linked statically, so the .exe files run on a
# clerk's machine, or under Wine, without the compiler's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NOTADESK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NOTADESK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NOTADESK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NOTADESK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NOTADESK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests and tools of this build run under Wine on the build machine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
