// Memory streams: reading, writing past the end, seeking, sizes, and a stream over a global
// block that a bitmap decodes from, as the toolkit's PNG loader uses it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pl/gdiplus.h"
#include "pl/kernel.h"
#include "pl/resource.h"
#include "pl/shlwapi.h"

namespace {

// Exercises IStream objects of two kinds: those from SHCreateMemStream, which hold a copy of the
// bytes given, and those from CreateStreamOnHGlobal, which work on a global memory block. SizeOf()
// asks Stat for the size and SeekTo() returns the position after a move; both expect the call to
// succeed. The second argument of CreateStreamOnHGlobal decides who frees the block, and the two
// HGlobalStream tests take one side each: with FALSE the caller frees it, with TRUE it goes with
// the stream's last reference.
ULONGLONG SizeOf(IStream* s) {
  STATSTG st{};
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  return st.cbSize.QuadPart;
}

// The distance is signed and counts from origin: -4 from the end of a 10-byte stream lands on 6.
ULONGLONG SeekTo(IStream* s, LONGLONG to, DWORD origin) {
  LARGE_INTEGER li;
  li.QuadPart = to;
  ULARGE_INTEGER pos{};
  EXPECT_EQ(s->Seek(li, origin, &pos), S_OK);
  return pos.QuadPart;
}

TEST(MemStream, ReadsACopyWritesPastTheEndAndSeeks) {
  char init[] = "abcdef";
  IStream* s = SHCreateMemStream(reinterpret_cast<BYTE*>(init), 6);
  ASSERT_NE(s, nullptr);
  init[0] = 'X';  // the stream holds a copy
  char buf[8] = {};
  ULONG got = 0;
  EXPECT_EQ(s->Read(buf, 4, &got), S_OK);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(s->Read(buf, 8, &got), S_FALSE) << "fewer bytes than asked";
  EXPECT_EQ(got, 2u);
  // Moving past the six bytes is allowed. The two bytes written at 8 then make the size 10, and
  // offsets 6 and 7 become a gap nobody wrote.
  EXPECT_EQ(SeekTo(s, 8, STREAM_SEEK_SET), 8u);
  ULONG wrote = 0;
  EXPECT_EQ(s->Write("zz", 2, &wrote), S_OK);
  EXPECT_EQ(SizeOf(s), 10u);
  EXPECT_EQ(SeekTo(s, -4, STREAM_SEEK_END), 6u);
  EXPECT_EQ(s->Read(buf, 4, &got), S_OK);
  EXPECT_EQ(std::string(buf, 4), std::string("\0\0zz", 4)) << "the gap reads as zeros";
  LARGE_INTEGER back;
  back.QuadPart = -1;
  // A position before the start is refused; the pointer for the new position may be null.
  EXPECT_EQ(s->Seek(back, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  IStream* clone = nullptr;
  ASSERT_EQ(s->Clone(&clone), S_OK);
  EXPECT_EQ(SizeOf(clone), 10u);
  clone->Release();
  // Zero references left: neither the clone nor the calls above kept one on this stream.
  EXPECT_EQ(s->Release(), 0u);
}

TEST(HGlobalStream, ABitmapDecodesFromACopyOfAResourceInAMoveableBlock) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  // GDI+ has to be started before the bitmap is made, and is shut down after the bitmap is
  // deleted.
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(1), L"PNG");
  ASSERT_NE(res, nullptr);
  DWORD size = SizeofResource(nullptr, res);
  const void* bytes = LockResource(LoadResource(nullptr, res));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  ASSERT_NE(block, nullptr);
  // The handle of a moveable block is not its address; locking gives the address and holds the
  // block in place until the unlock below.
  void* p = GlobalLock(block);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, bytes, size);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
  EXPECT_EQ(SizeOf(stream), size);
  HGLOBAL under = nullptr;
  EXPECT_EQ(GetHGlobalFromStream(stream, &under), S_OK);
  // The stream hands back the very handle it was given, so it works on the caller's block and not
  // on a copy.
  EXPECT_EQ(under, block);
  auto* bitmap = new Gdiplus::Bitmap(stream);
  // The caller's reference goes before the bitmap is used, so the bitmap must not depend on it.
  stream->Release();
  EXPECT_EQ(bitmap->GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(bitmap->GetWidth(), 32u);
  delete bitmap;
  // The block is still the caller's, locked once: by the caller, not by the stream.
  SetLastError(ERROR_INVALID_PARAMETER);
  // GlobalUnlock returns FALSE both when the count drops to zero and when it fails. The last error
  // tells the two apart, which is why it was set to another value first.
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << "the last lock went";
  EXPECT_EQ(GlobalFree(block), nullptr);
  Gdiplus::GdiplusShutdown(token);
}

TEST(HGlobalStream, GrowsItsOwnBlockAndFreesItWhenAsked) {
  IStream* s = nullptr;
  // With a null handle the stream allocates its own block.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  EXPECT_EQ(SizeOf(s), 0u);
  std::string text(5000, 'q');
  ULONG wrote = 0;
  EXPECT_EQ(s->Write(text.data(), static_cast<ULONG>(text.size()), &wrote), S_OK);
  EXPECT_EQ(SizeOf(s), 5000u);
  HGLOBAL block = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &block), S_OK);
  // At least 5000, since an allocation may be larger than what was asked for.
  EXPECT_GE(GlobalSize(block), 5000u);
  SeekTo(s, 4998, STREAM_SEEK_SET);
  char tail[4] = {};
  ULONG got = 0;
  s->Read(tail, 4, &got);
  // From 4998 there are 5000 - 4998 = 2 bytes left of the four asked for.
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(GlobalFlags(block), GMEM_INVALID_HANDLE) << "freed with the stream";

  IStream* other = SHCreateMemStream(nullptr, 0);
  // A memory stream has no global block to hand out.
  EXPECT_EQ(GetHGlobalFromStream(other, &block), E_INVALIDARG);
  other->Release();
  // The number was never returned by GlobalAlloc and must be refused as a handle.
  EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(0x1234), FALSE, &s), E_INVALIDARG);
}

}  // namespace
