# Cross build for 64-bit ARM Linux with Debian's cross compiler and the arm64 packages of
# multiarch (libtinyxml2-dev:arm64 and the like, under /usr/lib/aarch64-linux-gnu).
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Tests run through qemu-aarch64, so ctest works on an x86-64 host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch keeps both architectures' libraries under one root: look only in the arm64 ones.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The arm64 C and C++ runtimes come from multiarch too (libc6:arm64, libstdc++6:arm64, pulled in
# by the -dev packages), where the arm64 loader finds them without a prefix. A prefix
# (-L /usr/aarch64-linux-gnu, QEMU_LD_PREFIX) makes qemu 7.2 hang in every forked child, and the
# death tests fork.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
