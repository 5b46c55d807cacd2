# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread variant, so std::thread and
# friends work). Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TRANSOM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRANSOM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRANSOM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TRANSOM_MINGW_PREFIX}-windres)
set(CMAKE_STRIP ${TRANSOM_MINGW_PREFIX}-strip)

# Look for libraries and headers in the cross sysroot only, programs on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TRANSOM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# nlohmann-json is header-only. The host package's own config would add the whole host
# /usr/include to the cross-build, so a small config of ours (cmake/cross-nlohmann_json) exposes
# the host's /usr/include/nlohmann directory alone.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/cross-nlohmann_json CACHE PATH "nlohmann-json for the cross-build")

# The executable carries its whole runtime: no libgcc, libstdc++ or winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
