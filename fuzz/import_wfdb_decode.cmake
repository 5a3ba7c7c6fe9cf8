# WFDB sample decoding (host/src/import): every storage format, multiplexed and multi-frequency
# frames, skew and byte offset, checked against a sample-by-sample reference.
if(NOT TARGET import_fuzz_core)
  # The importer's sources (and the host's parts runner they use), compiled into the fuzz
  # executables rather than linking libquellmar.so.
  file(GLOB import_fuzz_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/src/import/*.cpp)
  add_library(import_fuzz_core STATIC ${import_fuzz_srcs} ${PROJECT_SOURCE_DIR}/host/src/parts.cpp)
  target_include_directories(import_fuzz_core PUBLIC ${PROJECT_SOURCE_DIR}/host/src ${PROJECT_SOURCE_DIR}/host/sdk)
endif()
fuzz_target(import_wfdb_decode SOURCE ${CMAKE_CURRENT_LIST_DIR}/import_wfdb_decode.cpp LIBS import_fuzz_core)
