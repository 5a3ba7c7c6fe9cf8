# The table-view manager's column-order record read from arbitrary bytes (it is part of the
# document stream, which is outside input).
fuzz_target(column_order_record SOURCE ${CMAKE_CURRENT_LIST_DIR}/column_order_record.cpp
            LIBS pressora_tableview pressora_framework pressora_analysis pressora_ui pressora_tracedraw
                 pressora_foundation pressora_resources quellmar platform Boost::headers Boost::system)
