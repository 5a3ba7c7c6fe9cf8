# Record reads and writes of the versioned binary streams over memory and over the storage
# stream buffer, compared with each other.
fuzz_target(binstream_records SOURCE ${CMAKE_CURRENT_LIST_DIR}/binstream_records.cpp LIBS pressora_foundation platform)
