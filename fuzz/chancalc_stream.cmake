# The stream of a document's calculated channels (host/src/chancalc): any bytes are either a
# whole stream, which writes back to the same bytes, or refused with a reason.
if(NOT TARGET chancalc_codec_core)
  add_library(chancalc_codec_core STATIC ${PROJECT_SOURCE_DIR}/host/src/chancalc/definitions.cpp)
  target_include_directories(chancalc_codec_core PUBLIC ${PROJECT_SOURCE_DIR}/host/src ${PROJECT_SOURCE_DIR}/host/sdk
                                                        ${PROJECT_SOURCE_DIR}/platform/include)
endif()
fuzz_target(chancalc_stream SOURCE ${CMAKE_CURRENT_LIST_DIR}/chancalc_stream.cpp LIBS chancalc_codec_core)
