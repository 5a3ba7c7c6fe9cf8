# Document files (host/src/docfile): the reader over corrupted SQLite databases.
if(NOT TARGET docfile_fuzz_core)
  # The reader and writer, compiled into the fuzz executable without the recording document.
  file(GLOB docfile_fuzz_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/src/docfile/*.cpp)
  list(REMOVE_ITEM docfile_fuzz_srcs ${PROJECT_SOURCE_DIR}/host/src/docfile/docfile.cpp)
  add_library(docfile_fuzz_core STATIC ${docfile_fuzz_srcs})
  target_include_directories(docfile_fuzz_core PUBLIC ${PROJECT_SOURCE_DIR}/host/src ${PROJECT_SOURCE_DIR}/host/sdk)
  target_link_libraries(docfile_fuzz_core PUBLIC SQLite::SQLite3)
endif()
fuzz_target(docfile_load SOURCE ${CMAKE_CURRENT_LIST_DIR}/docfile_load.cpp LIBS docfile_fuzz_core)
