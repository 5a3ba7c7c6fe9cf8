# Helpers that turn a folder of sources into a target. Sources are globbed so that a new
# file in a folder needs no edit of a shared CMake file.
include_guard(GLOBAL)

# Platform object library: platform_object(<name> [DIR <dir>] [LIBS <libs...>])
function(platform_object name)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform/include
                                      PRIVATE ${A_DIR})
  target_compile_definitions(${name} PRIVATE PLATFORM_BUILD=1)
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY PLATFORM_OBJECTS ${name})
endfunction()

# Module object library, one per subsystem folder. The module sees only the standard
# library, Boost, the platform's public headers and the host SDK.
function(pressora_module_folder folder)
  set(dir ${PROJECT_SOURCE_DIR}/${folder})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  set(name pressora_${folder})
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}
                                             ${PROJECT_SOURCE_DIR}/platform/include
                                             ${PROJECT_SOURCE_DIR}/host/sdk)
  target_link_libraries(${name} PUBLIC Boost::headers)
  set_property(GLOBAL APPEND PROPERTY PRESSORA_OBJECTS ${name})
endfunction()

# The libraries `libs` with, when one of them is a module object library (pressora_<folder>) that
# builds on the framework, all of those and the module's resources added, as libpressora.so has
# them: the framework's registration names the document's classes, so a program that links that
# part of the module's code links the whole of it, and no stand-in takes a missing part's place.
# The foundation and the toolkit (ui) name nothing of the rest and link alone.
function(pressora_with_module out)
  set(libs ${ARGN})
  get_property(module_objects GLOBAL PROPERTY PRESSORA_OBJECTS)
  set(standalone pressora_foundation pressora_ui)
  foreach(lib ${libs})
    if(lib IN_LIST module_objects AND NOT lib IN_LIST standalone)
      list(APPEND libs ${module_objects} pressora_resources platform Boost::headers Boost::system)
      list(REMOVE_DUPLICATES libs)
      break()
    endif()
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# A GoogleTest executable for tests/<area> or tests/<area>/<sub>: pressora_test(<name> LIBS <libs...>)
# Each test runs in its own process with its own temporary folder (see tests/support). Its tests
# carry the CTest label of the area (the first folder under tests/), so `ctest -L '^analysis$'`
# runs one area, and a second label with the whole folder path (platform/gdi).
# A test that links one of the module's object libraries links all of them (pressora_with_module).
# TIMEOUT gives each test of the area longer than the 120 s default (whole jobs over day-long
# recordings under the sanitizers, with the machine's other tests beside them). LABELS tsan: the
# program is also built in the ThreadSanitizer configuration (PRESSORA_TSAN), whose tests carry
# the label tsan.
function(pressora_test area)
  cmake_parse_arguments(A "" "TIMEOUT" "LIBS;SOURCES;LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(name test_${area})
  pressora_with_module(libs ${A_LIBS})
  # A program over the module's code forgets the host after each test, as a detach does.
  if(pressora_framework IN_LIST libs)
    list(APPEND srcs ${PROJECT_SOURCE_DIR}/tests/support/forget_host_after_each_test.cpp)
  endif()
  add_executable(${name} ${srcs} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE test_support ${libs} GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top ${rel})
  set(labels ${top})
  if(NOT rel STREQUAL top)
    list(APPEND labels ${rel})
  endif()
  # The ThreadSanitizer build labels its programs with their own label alone (tsan).
  if(PRESSORA_TSAN AND "tsan" IN_LIST A_LABELS)
    set(labels tsan)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${labels}")
endfunction()

# A libFuzzer target under fuzz/: fuzz_target(<name> SOURCE <file> LIBS <libs...>)
# In the clang fuzz build it links libFuzzer; in every other build it links a replay driver
# and its corpus folder (fuzz/corpus/<name>) becomes an ordinary test.
function(fuzz_target name)
  cmake_parse_arguments(A "" "SOURCE" "LIBS" ${ARGN})
  set(exe fuzz_${name})
  if(PRESSORA_FUZZ)
    add_executable(${exe} ${A_SOURCE})
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${exe} ${A_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME fuzz_replay.${name}
             COMMAND ${exe} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 300)
  endif()
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
  pressora_with_module(libs ${A_LIBS})
  target_link_libraries(${exe} PRIVATE ${libs})
endfunction()
