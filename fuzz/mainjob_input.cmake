# The main job's input step (host/src/mainjob): a saved document told from a recording, and a
# recording imported with the signals --signals chooses, at a parser's speed.
fuzz_target(mainjob_input SOURCE ${CMAKE_CURRENT_LIST_DIR}/mainjob_input.cpp LIBS quellmar)
