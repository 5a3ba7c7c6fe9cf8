# The table's column-format record read from arbitrary bytes (a document stream is outside input).
fuzz_target(column_format_record SOURCE ${CMAKE_CURRENT_LIST_DIR}/column_format_record.cpp
            LIBS pressora_views pressora_resources platform Boost::headers Boost::system)
