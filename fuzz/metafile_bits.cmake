# The byte form of metafiles (SetEnhMetaFileBits, and GetEnhMetaFileW reading it from a file):
# any bytes are refused or give a metafile that plays, scaled or not, and renders as SVG.
fuzz_target(metafile_bits SOURCE ${CMAKE_CURRENT_LIST_DIR}/metafile_bits.cpp LIBS platform)
