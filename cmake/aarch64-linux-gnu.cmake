# Cross-building for 64-bit ARM, run through qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZIRIVEZ_TRIPLE aarch64-linux-gnu)
set(ZIRIVEZ_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
