# The stored state of the channel lanes and the time scale read from arbitrary bytes (a saved
# data window is outside input).
fuzz_target(tracedraw_state SOURCE ${CMAKE_CURRENT_LIST_DIR}/tracedraw_state.cpp
            LIBS pressora_tracedraw pressora_graph pressora_framework pressora_ui pressora_foundation
                 pressora_resources platform Boost::headers Boost::system)
