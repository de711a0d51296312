# Cross build for 32-bit big-endian MIPS (o32) Linux with Debian's mips-linux-gnu toolchain.
# Test programs run under qemu-user; ctest and gtest_discover_tests start them through
# CMAKE_CROSSCOMPILING_EMULATOR.
#
#   cmake -S . -B build-mips -DCMAKE_TOOLCHAIN_FILE=cmake/mips-linux-gnu.cmake
#
# SC5_MIPS_SYSROOT overrides the target root (default /usr/mips-linux-gnu); SC5_MIPS_EXTRA_ROOTS adds
# prefixes (for example a cross-built GoogleTest) in which find_package may look for target packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)

set(CMAKE_C_COMPILER mips-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mips-linux-gnu-g++)

# GCC 12 for mips o32 miscompiles calls whose by-value aggregate argument IPA-SRA splits into its
# members (for example a std::optional of a struct with a 64-bit member, followed by more arguments):
# caller and callee place the later arguments one stack word apart. The pass is off for every target
# of the cross build; tests/cross/split_arguments.cpp fails when a build is still exposed.
set(CMAKE_C_FLAGS_INIT "-fno-ipa-sra")
set(CMAKE_CXX_FLAGS_INIT "-fno-ipa-sra")

if(NOT SC5_MIPS_SYSROOT)
  set(SC5_MIPS_SYSROOT /usr/mips-linux-gnu)
endif()
# try_compile projects see only variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SC5_MIPS_SYSROOT SC5_MIPS_EXTRA_ROOTS)

# Target libraries and headers come from the target root (and the extra roots), never from the build
# machine; programs such as the compilers come from the build machine.
set(CMAKE_FIND_ROOT_PATH ${SC5_MIPS_SYSROOT} ${SC5_MIPS_EXTRA_ROOTS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's dynamic loader and libraries live in the target root; -L makes qemu resolve them there.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mips -L ${SC5_MIPS_SYSROOT})
