# Warnings are errors in every configuration.
add_library(orvel_options INTERFACE)
target_compile_options(orvel_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough -Werror)
target_compile_definitions(orvel_options INTERFACE _FILE_OFFSET_BITS=64)

if(ORVEL_SANITIZE)
  target_compile_options(orvel_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(orvel_options INTERFACE -fsanitize=address,undefined)
endif()

# The fuzz configuration: every library carries the fuzzer's coverage and the sanitizers; only the
# fuzz targets link the fuzzer's own main (fuzz/CMakeLists.txt).
if(ORVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVEL_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  target_compile_options(orvel_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(orvel_options INTERFACE -fsanitize=address,undefined)
endif()
