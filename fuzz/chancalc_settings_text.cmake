# The channel-calculation settings line read from arbitrary text (the host keeps it in the
# document file, which is outside input).
fuzz_target(chancalc_settings_text SOURCE ${CMAKE_CURRENT_LIST_DIR}/chancalc_settings_text.cpp
            LIBS pressora_document pressora_views pressora_tableview pressora_graph pressora_framework
                 pressora_analysis pressora_ui pressora_tracedraw pressora_foundation pressora_resources
                 quellmar platform Boost::headers Boost::system)
