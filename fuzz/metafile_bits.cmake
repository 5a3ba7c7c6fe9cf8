# The byte form of metafiles (SetEnhMetaFileBits, SetMetaFileBitsEx): any bytes are refused or
# give a metafile that plays and renders.
fuzz_target(metafile_bits SOURCE ${CMAKE_CURRENT_LIST_DIR}/metafile_bits.cpp LIBS platform)
