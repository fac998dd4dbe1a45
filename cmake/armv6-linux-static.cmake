# Cross-builds tabrik and envdate for every Raspberry Pi with a 32-bit system,
# the Pi 1 and Pi Zero (ARM1176, ARMv6) among them, with Debian's armel cross
# toolchain (g++-arm-linux-gnueabi).  Debian's armhf start files and libraries
# are ARMv7 with Thumb-2, which an ARM1176 cannot run, whatever the flags of
# the program's own code; armel's are ARMv5, so the programs are ARMv6 code
# linked statically against them and need no library of the system they run
# on.  Tests run under qemu-user as an ARM1176.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# -Wno-psabi: the note that GCC 7.1 changed how some arguments are passed
# concerns only code linked against older builds, and everything is linked in.
set(CMAKE_C_FLAGS_INIT "-march=armv6 -marm -Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -marm -Wno-psabi")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu arm1176)
# The Debian architecture whose libraries are linked in, for dpkg-buildflags.
set(TABRIK_DEB_ARCHITECTURE armel)
# No package: an archive of the install tree (cpack), named after this.
set(TABRIK_ARCHIVE_NAME armv6-static)
