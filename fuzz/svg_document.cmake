# SVG text parsed into a Direct2D SVG document and rendered into a small target bitmap
# (platform/d2d over librsvg).
fuzz_target(svg_document SOURCE ${CMAKE_CURRENT_LIST_DIR}/svg_document.cpp LIBS platform)
