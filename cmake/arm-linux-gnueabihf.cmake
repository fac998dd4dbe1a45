# Cross-builds tabrik and envdate for 32-bit ARM with hardware floating point
# (armhf: Raspberry Pi OS and Debian on a Pi 2 and later) with Debian's
# g++-arm-linux-gnueabihf.  Tests run under qemu-user (Debian package
# qemu-user) on the cross libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The cross loader run as the program, with the cross libraries before any in
# ld.so.cache: where the target's libraries are installed as multiarch
# packages too (a dpkg-buildpackage -a build needs them), it would load that
# other glibc and hang.  Not qemu's -L, which would turn every absolute path
# the tests open, "/" first, into one below the cross tree.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm /usr/arm-linux-gnueabihf/lib/ld-linux-armhf.so.3 --library-path /usr/arm-linux-gnueabihf/lib)
# The Debian architecture of the package, for dpkg-buildflags and cpack.
set(TABRIK_DEB_ARCHITECTURE armhf)
