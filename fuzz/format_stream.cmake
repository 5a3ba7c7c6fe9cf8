# The format scanner of the positional format streams (placeholders %1 to %20 in format texts).
fuzz_target(format_stream SOURCE ${CMAKE_CURRENT_LIST_DIR}/format_stream.cpp LIBS pressora_foundation platform)
