# Cross build for 64-bit ARM Linux with Debian's cross compiler and the arm64 -dev packages
# installed beside the machine's own (multiarch). Programs built here run under qemu-user:
# CMake runs test discovery and the tests through the emulator, and the build writes a launcher
# (varnok-run) that the tests start instead of the arm64 program itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

find_program(VARNOK_QEMU NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VARNOK_QEMU})

# pkg-config reads the arm64 .pc files only (plus the architecture-free ones).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
