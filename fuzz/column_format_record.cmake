# The table's column-format record read from arbitrary bytes (a document stream is outside input).
fuzz_target(column_format_record SOURCE ${CMAKE_CURRENT_LIST_DIR}/column_format_record.cpp
            LIBS pressora_foundation pressora_resources platform Boost::headers Boost::system)
target_sources(fuzz_column_format_record PRIVATE ${PROJECT_SOURCE_DIR}/views/tabledata/column_format.cpp)
