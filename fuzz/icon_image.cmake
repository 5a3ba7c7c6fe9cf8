# Bytes of an icon resource image (a DIB with its mask, or a PNG) made into an icon
# (platform/comctl): the header checks and the mask and alpha reading behind them.
fuzz_target(icon_image SOURCE ${CMAKE_CURRENT_LIST_DIR}/icon_image.cpp LIBS platform)
