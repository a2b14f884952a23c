# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for Debian arm64 (64-bit Raspberry Pi OS); programs and tests run under
# qemu-aarch64-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DREVANTO_DEB_ARCH arm64 CACHE STRING "Debian architecture of the packages")
set(DREVANTO_TARGET_TRIPLE aarch64-linux-gnu)
set(DREVANTO_QEMU_NAME qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
