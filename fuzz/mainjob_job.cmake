# The whole main job (host/src/mainjob) over a tiny generated recording: import, the module's
# analysis and calculated channels, the three files written as a set.
fuzz_target(mainjob_job SOURCE ${CMAKE_CURRENT_LIST_DIR}/mainjob_job.cpp LIBS quellmar)
target_compile_definitions(fuzz_mainjob_job PRIVATE PRESSORA_MODULE="$<TARGET_FILE:pressora>")
add_dependencies(fuzz_mainjob_job pressora)
