# The main job's --views list (host/src/mainjob/view_outputs.cpp): "none" or known view names,
# each once, or refused with a message.
fuzz_target(mainjob_view_list SOURCE ${CMAKE_CURRENT_LIST_DIR}/mainjob_view_list.cpp LIBS quellmar)
