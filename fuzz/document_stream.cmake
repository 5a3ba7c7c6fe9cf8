# The module document's stream read from arbitrary bytes (a saved document is outside input),
# with the real column-format map and the real table-view manager behind it, over the module's
# code as libpressora.so has it (the document itself is not made).
fuzz_target(document_stream SOURCE ${CMAKE_CURRENT_LIST_DIR}/document_stream.cpp
            LIBS pressora_document pressora_resources platform Boost::headers Boost::system)
target_include_directories(fuzz_document_stream PRIVATE ${PROJECT_SOURCE_DIR}/platform/include
                                                        ${PROJECT_SOURCE_DIR}/host/sdk)
