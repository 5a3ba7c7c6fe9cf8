# The platform's text decoders: UTF-8 (MultiByteToWideChar), Windows-1252 and the UTF-16 codec.
fuzz_target(kernel_text SOURCE ${CMAKE_CURRENT_LIST_DIR}/kernel_text.cpp LIBS platform)
