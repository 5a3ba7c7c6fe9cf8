# The Tabulon worksheet's stream in the document file (host/src/tabulon): any bytes are either
# a whole worksheet, which writes back to the same bytes, or refused with a reason.
if(NOT TARGET tabulon_sheet_core)
  add_library(tabulon_sheet_core STATIC ${PROJECT_SOURCE_DIR}/host/src/tabulon/sheet.cpp)
  target_include_directories(tabulon_sheet_core PUBLIC ${PROJECT_SOURCE_DIR}/host/src ${PROJECT_SOURCE_DIR}/host/sdk)
endif()
fuzz_target(tabulon_stream SOURCE ${CMAKE_CURRENT_LIST_DIR}/tabulon_stream.cpp LIBS tabulon_sheet_core)
