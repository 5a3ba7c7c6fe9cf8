# PNG bytes decoded into surfaces (platform/gdi): the header checks and the decoder behind them.
fuzz_target(png_decode SOURCE ${CMAKE_CURRENT_LIST_DIR}/png_decode.cpp LIBS platform)
