# SVG text parsed into a Direct2D SVG document and rendered into a small target bitmap
# (platform/d2d over librsvg); a header of 8 bytes chooses the target's size, the viewport, the
# transform and how the stream hands out its bytes (see the source).
fuzz_target(svg_document SOURCE ${CMAKE_CURRENT_LIST_DIR}/svg_document.cpp LIBS platform)
