# The readers of resource bytes: dialog and menu templates, the version block.
fuzz_target(restemplate SOURCE ${CMAKE_CURRENT_LIST_DIR}/restemplate.cpp LIBS platform)
