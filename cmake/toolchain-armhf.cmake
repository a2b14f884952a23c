# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for Debian armhf with Debian's own cross compiler (crossbuild-essential-armhf) and
# the :armhf libraries installed beside the build machine's (multiarch). Programs and tests run
# under qemu-user (qemu-arm-static). moc and rcc come from the build machine's Qt
# (QT_HOST_PATH in the preset).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(DREVANTO_DEB_ARCH armhf CACHE STRING "Debian architecture of the packages")
set(DREVANTO_TARGET_TRIPLE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER ${DREVANTO_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DREVANTO_TARGET_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${DREVANTO_TARGET_TRIPLE})

# The target's libraries live in the multiarch folders of the build machine's own root.
set(CMAKE_FIND_ROOT_PATH /usr/${DREVANTO_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config answers for the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${DREVANTO_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(DREVANTO_QEMU qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DREVANTO_QEMU})
