# Text read by the variant conversions (numbers, booleans, dates; platform/com).
fuzz_target(variant_text SOURCE ${CMAKE_CURRENT_LIST_DIR}/variant_text.cpp LIBS platform)
