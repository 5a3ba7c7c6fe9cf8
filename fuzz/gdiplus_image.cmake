# Image bytes (PNG, BMP) decoded into GDI+ bitmaps from a memory stream (platform/gdiplus).
fuzz_target(gdiplus_image SOURCE ${CMAKE_CURRENT_LIST_DIR}/gdiplus_image.cpp LIBS platform)
