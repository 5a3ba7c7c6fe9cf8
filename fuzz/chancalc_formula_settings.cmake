# The settings text of the host's arithmetic channel calculation (host/src/chancalc): any text
# is either a whole record, which writes back to the same text, or refused.
if(NOT TARGET chancalc_codec_core)
  add_library(chancalc_codec_core STATIC ${PROJECT_SOURCE_DIR}/host/src/chancalc/definitions.cpp)
  target_include_directories(chancalc_codec_core PUBLIC ${PROJECT_SOURCE_DIR}/host/src ${PROJECT_SOURCE_DIR}/host/sdk
                                                        ${PROJECT_SOURCE_DIR}/platform/include)
endif()
fuzz_target(chancalc_formula_settings SOURCE ${CMAKE_CURRENT_LIST_DIR}/chancalc_formula_settings.cpp
            LIBS chancalc_codec_core)
