# pl_add_resources(<target> <script> [DEFAULT_IMAGE])
# Compiles a resource script with the platform's resource compiler (plrc, platform/rc) into an
# OBJECT library <target> of constant data. Linked into a library or executable, it registers
# those resources under that image's load base (its HMODULE) before the image's other static
# constructors run. DEFAULT_IMAGE makes the image answer lookups with a null module handle
# (the host's own resources). The build depends on the script, the headers it includes and
# the files it names; a fault in the script fails the build with "file:line: error: ...".
include_guard(GLOBAL)

function(pl_add_resources target script)
  cmake_parse_arguments(A "DEFAULT_IMAGE" "" "" ${ARGN})
  get_filename_component(script_path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc.cpp)
  set(dep ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc.d)
  set(flags)
  if(A_DEFAULT_IMAGE)
    list(APPEND flags --default-image)
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND plrc ${flags} --depfile ${dep} -o ${out} ${script_path}
    DEPENDS plrc ${script_path}
    DEPFILE ${dep}
    COMMENT "Compiling resource script ${script}"
    VERBATIM)
  add_library(${target} OBJECT ${out})
  # The image that links it must link libplatform.so too (RegisterImage).
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/include)
endfunction()
