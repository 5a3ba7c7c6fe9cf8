# CSV tables (host/src/import): the header row, quoting, numbers and the time column's checks.
if(NOT TARGET import_fuzz_core)
  # The importer's sources (and the host's parts runner they use), compiled into the fuzz
  # executables rather than linking libquellmar.so.
  file(GLOB import_fuzz_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/src/import/*.cpp)
  add_library(import_fuzz_core STATIC ${import_fuzz_srcs} ${PROJECT_SOURCE_DIR}/host/src/parts.cpp)
  target_include_directories(import_fuzz_core PUBLIC ${PROJECT_SOURCE_DIR}/host/src ${PROJECT_SOURCE_DIR}/host/sdk)
endif()
fuzz_target(import_csv SOURCE ${CMAKE_CURRENT_LIST_DIR}/import_csv.cpp LIBS import_fuzz_core)
