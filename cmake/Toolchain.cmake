# Compiler, linker and sanitizer settings shared by every target.
include_guard(GLOBAL)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

find_program(LLD_PROGRAM ld.lld)
if(LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# The test (sanitizer) and fuzz configurations make every warning an error, so that the tree
# stays warning-free; the Release build only warns.
if(PRESSORA_SANITIZE OR PRESSORA_FUZZ)
  add_compile_options(-Werror)
endif()

if(PRESSORA_SANITIZE)
  add_compile_options(-O1 -g -fno-omit-frame-pointer
                      -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
endif()

if(PRESSORA_TSAN)
  if(PRESSORA_SANITIZE OR PRESSORA_FUZZ)
    message(FATAL_ERROR "PRESSORA_TSAN is a build of its own (without PRESSORA_SANITIZE and PRESSORA_FUZZ)")
  endif()
  add_compile_options(-O1 -g -fno-omit-frame-pointer -fsanitize=thread -Werror)
  add_link_options(-fsanitize=thread)
endif()

if(PRESSORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PRESSORA_FUZZ needs clang (configure with CXX=clang++)")
  endif()
  # Undefined behaviour stops the target as a fault does, so that libFuzzer keeps the input
  # (a recoverable report would only be printed, and the run would go on as if it passed).
  add_compile_options(-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every shared library resolves all its symbols at link time; clang's ASan runtime is
# linked only into executables, so the check is left off there.
set(PRESSORA_NO_UNDEFINED -Wl,-z,defs)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (PRESSORA_SANITIZE OR PRESSORA_FUZZ))
  set(PRESSORA_NO_UNDEFINED "")
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
