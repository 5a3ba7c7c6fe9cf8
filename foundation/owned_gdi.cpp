/*
 * Deletes framework drawing objects through owning pointers, clearing each pointer before its
 * delete runs.
 */
#include "foundation/owned_gdi.h"

#include <owl/gdiobjec.h>

void DeleteOwnedFont(owl::TFont*& font) noexcept {
  owl::TFont* f = font;
  font = nullptr;
  delete f;
}

void DeleteOwnedBitmap(owl::TBitmap*& bitmap) noexcept {
  owl::TBitmap* b = bitmap;
  bitmap = nullptr;
  delete b;
}
