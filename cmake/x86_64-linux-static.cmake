# Builds tabrik and envdate for any 64-bit PC Linux (x86-64), linked
# statically against glibc and the C++ library of this Debian machine, so that
# they need no library of the system they run on: a system older than the
# Debian packages' glibc 2.34, or one without a package of ours.  A build for
# this machine, not a cross build: its unit tests run as they are; the
# end-to-end tests preload libraries, which a static program never loads, and
# are not built.
set(CMAKE_C_COMPILER x86_64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER x86_64-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The Debian architecture whose libraries are linked in, for dpkg-buildflags.
set(TABRIK_DEB_ARCHITECTURE amd64)
# No package: an archive of the install tree (cpack), named after this.
set(TABRIK_ARCHIVE_NAME x86_64-static)
