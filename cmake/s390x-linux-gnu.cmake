# Cross-building for big-endian 64-bit IBM Z, run through qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ZIRIVEZ_TRIPLE s390x-linux-gnu)
set(ZIRIVEZ_EMULATOR qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
