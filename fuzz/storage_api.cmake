# Random call sequences on a compound file: allocator, copy-on-write, commits (foundation/storage).
fuzz_target(storage_api SOURCE ${CMAKE_CURRENT_LIST_DIR}/storage_api.cpp LIBS pressora_foundation platform)
