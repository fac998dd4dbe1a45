# Cross-builds tabrik and envdate for any 64-bit ARM Linux (arm64: a Pi 3 and
# later with a 64-bit system, ARM servers and boxes), linked statically
# against the libraries of Debian's g++-aarch64-linux-gnu
# (libc6-dev-arm64-cross), so that they need no library of the system they
# run on.  Tests run under qemu-user, which needs no libraries of the target
# for them either.
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# No package: an archive of the install tree (cpack), named after this.
set(TABRIK_ARCHIVE_NAME arm64-static)
