# SPDX-License-Identifier: GPL-3.0-or-later
# What every cross build for Debian shares, included by the toolchain file of each architecture
# after it set CMAKE_SYSTEM_PROCESSOR, DREVANTO_DEB_ARCH, DREVANTO_TARGET_TRIPLE and
# DREVANTO_QEMU_NAME: Debian's own cross compiler (crossbuild-essential-<arch>) and the target's
# libraries installed beside the build machine's (multiarch). Programs and tests run under
# qemu-user. moc and rcc come from the build machine's Qt (QT_HOST_PATH in the preset).
set(CMAKE_SYSTEM_NAME Linux)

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

find_program(DREVANTO_QEMU ${DREVANTO_QEMU_NAME} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DREVANTO_QEMU})
