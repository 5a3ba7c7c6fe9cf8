# The analysis settings record read from arbitrary bytes (a document stream is outside input);
# a header of 3 bytes chooses the layout, a second record after it and how the stream hands out
# its bytes (see the source).
fuzz_target(settings_record SOURCE ${CMAKE_CURRENT_LIST_DIR}/settings_record.cpp
            LIBS pressora_analysis pressora_framework pressora_tracedraw pressora_ui pressora_foundation
                 pressora_resources platform Boost::headers Boost::system)
