# Running the Windows build's programs under Wine when they are cross-built
# on Linux.
#
# CMAKE_CROSSCOMPILING_EMULATOR is set to <build>/wine-run, so any
# add_test(NAME x COMMAND <target> ...) whose command is an executable target
# runs under Wine without further ado; scripts that start a Windows program
# themselves call <build>/wine-run (available to CMake as
# QUORLIN_WINE_RUN) the same way:
#
#   wine-run program.exe [arguments...]
#
# wine-run uses the build's own Wine prefix (<build>/wine-prefix, made on
# first use; WINEPREFIX overrides it), keeps Wine's debug output quiet
# (WINEDEBUG=-all unless set) and passes the program's exit code on. It
# needs no display for console programs; a window test starts its own X
# server and sets DISPLAY before calling it.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(QUORLIN_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()
set(QUORLIN_WINE_RUN ${CMAKE_CROSSCOMPILING_EMULATOR})
