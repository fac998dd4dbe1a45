# Cross-builds tabrik and envdate for 64-bit ARM (arm64: Raspberry Pi 3 and
# later with a 64-bit system) with Debian's g++-aarch64-linux-gnu.  Tests run
# under qemu-user (Debian package qemu-user) on the cross libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The cross loader run as the program, with the cross libraries before any in
# ld.so.cache: where the target's libraries are installed as multiarch
# packages too (a dpkg-buildpackage -a build needs them), it would load that
# other glibc and hang.  Not qemu's -L, which would turn every absolute path
# the tests open, "/" first, into one below the cross tree.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 --library-path /usr/aarch64-linux-gnu/lib)
# The Debian architecture of the package, for dpkg-buildflags and cpack.
set(TABRIK_DEB_ARCHITECTURE arm64)
