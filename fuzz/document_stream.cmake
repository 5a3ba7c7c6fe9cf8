# The module document's stream read from arbitrary bytes (a saved document is outside input),
# with the real column-format map and the real table-view manager behind it. The stream code
# and the format map are compiled in; the document itself is not needed.
fuzz_target(document_stream SOURCE ${CMAKE_CURRENT_LIST_DIR}/document_stream.cpp
            LIBS pressora_tableview pressora_analysis pressora_framework pressora_tracedraw pressora_ui
                 pressora_foundation pressora_resources platform Boost::headers Boost::system)
target_sources(fuzz_document_stream PRIVATE ${PROJECT_SOURCE_DIR}/document/persist/document_stream.cpp
                                            ${PROJECT_SOURCE_DIR}/views/tabledata/column_format.cpp)
target_include_directories(fuzz_document_stream PRIVATE ${PROJECT_SOURCE_DIR}/platform/include
                                                        ${PROJECT_SOURCE_DIR}/host/sdk)
