# Cross-building for 32-bit x86. An x86-64 kernel runs the programs itself
# (no emulator: qemu-i386's 32-bit readdir fails with EOVERFLOW on ext4).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZIRIVEZ_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
