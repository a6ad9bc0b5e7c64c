# The shared part of the Linux cross-builds (Debian's g++-<triple> cross
# compilers): ZIRIVEZ_TRIPLE names the target before this file is included.
# The programs and tests are linked statically, so they run on this machine
# through qemu-user (ZIRIVEZ_EMULATOR) without the target's shared libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZIRIVEZ_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZIRIVEZ_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ZIRIVEZ_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
if(ZIRIVEZ_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZIRIVEZ_EMULATOR})
endif()
