# The resource compiler's script parser and the layouts it writes (platform/rc).
fuzz_target(rcscript SOURCE ${CMAKE_CURRENT_LIST_DIR}/rcscript.cpp LIBS plrc_core)
