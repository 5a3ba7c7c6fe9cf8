# The element-table load of a compound-file sub-storage (foundation/storage).
fuzz_target(storage_table_load SOURCE ${CMAKE_CURRENT_LIST_DIR}/storage_table_load.cpp LIBS pressora_foundation platform)
