#pragma once
// Deleting a framework font or bitmap held by an owning pointer (the clean-up of a construction
// or a paint abandoned by an exception): the object is deleted and the pointer set to null, so
// that a second call, or the owner's own clean-up after it, deletes nothing.
namespace owl {
class TFont;
class TBitmap;
}  // namespace owl

void DeleteOwnedFont(owl::TFont*& font) noexcept;
void DeleteOwnedBitmap(owl::TBitmap*& bitmap) noexcept;
