# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for Debian armhf (32-bit Raspberry Pi OS); programs and tests run under
# qemu-arm-static.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(DREVANTO_DEB_ARCH armhf CACHE STRING "Debian architecture of the packages")
set(DREVANTO_TARGET_TRIPLE arm-linux-gnueabihf)
set(DREVANTO_QEMU_NAME qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
