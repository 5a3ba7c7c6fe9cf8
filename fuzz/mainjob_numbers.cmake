# The main job's number formatter (host/src/mainjob/numbers.cpp): every number is written as
# text that reads back, or refused; never bytes of a failed conversion.
if(NOT TARGET mainjob_numbers_core)
  add_library(mainjob_numbers_core STATIC ${PROJECT_SOURCE_DIR}/host/src/mainjob/numbers.cpp)
  target_include_directories(mainjob_numbers_core PUBLIC ${PROJECT_SOURCE_DIR}/host/src ${PROJECT_SOURCE_DIR}/host/sdk)
endif()
fuzz_target(mainjob_numbers SOURCE ${CMAKE_CURRENT_LIST_DIR}/mainjob_numbers.cpp LIBS mainjob_numbers_core)
