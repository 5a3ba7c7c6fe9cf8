# The calculation engine's expression parser and formula compiler (host/src/engine): any text
# either parses into a tree that prints and parses back the same, or is refused with a position
# inside the text.
if(NOT TARGET engine_parser_core)
  # The parser's sources, compiled into the fuzz executable rather than linking libquellmar.so.
  add_library(engine_parser_core STATIC ${PROJECT_SOURCE_DIR}/host/src/engine/parser.cpp
                                        ${PROJECT_SOURCE_DIR}/host/src/engine/formula.cpp)
  target_include_directories(engine_parser_core PUBLIC ${PROJECT_SOURCE_DIR}/host/src ${PROJECT_SOURCE_DIR}/host/sdk)
endif()
fuzz_target(engine_parser SOURCE ${CMAKE_CURRENT_LIST_DIR}/engine_parser.cpp LIBS engine_parser_core)
