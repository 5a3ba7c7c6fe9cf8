# String records of the versioned binary streams (every version and record kind), read from
# memory and from a storage stream.
fuzz_target(binstream_string SOURCE ${CMAKE_CURRENT_LIST_DIR}/binstream_string.cpp LIBS pressora_foundation platform)
