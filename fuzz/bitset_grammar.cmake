# The channel-list grammar of ORV::Bitset, compared with a plain reading of the same grammar.
fuzz_target(bitset_grammar SOURCE ${CMAKE_CURRENT_LIST_DIR}/bitset_grammar.cpp LIBS pressora_foundation platform)
