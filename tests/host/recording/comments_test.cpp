// The comment list: adding, listing, finding, removing by owner, kind and record range, and
// updates; texts of every kind kept exactly through removals that give their room back.
#include "fixture.h"

namespace {

using namespace rectest;
using quellmar::Ref;

constexpr DWORD kCycles = 0x00010001, kGenerated = 0x00020000;

class CommentTest : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    doc_ = MakeDocument();
    list_ = As<IKymarCommentList>(Unk());
    ASSERT_TRUE(list_);
  }
  void TearDown() override {
    list_ = nullptr;
    RecordingTest::TearDown();
  }
  HRESULT Add(LONG channel, KymarRecordPosition pos, DWORD owner, const wchar_t* text, COLORREF color = 0x00FF00) {
    auto s = quellmar::HostString(text);
    return list_->AddComment(0, channel, pos, owner, 0, color, s.get());
  }
  // The texts of a comment array, in order.
  static std::vector<std::wstring> Texts(IKymarCommentArray* a) {
    std::vector<std::wstring> out;
    LONG n = 0;
    a->GetCount(&n);
    for (LONG i = 0; i < n; ++i) {
      Ref<IKymarComment> c;
      a->GetItem(i, c.Out());
      IORVString* t = nullptr;
      c->GetText(&t);
      out.push_back(quellmar::TakeString(t));
    }
    return out;
  }
  std::vector<std::wstring> All(LONG channel = -1, DWORD owner = 0) {
    Ref<IKymarCommentArray> a;
    EXPECT_EQ(list_->GetComments(channel, owner, a.Out()), S_OK);
    return Texts(a.get());
  }
  void AddSet() {
    ASSERT_EQ(Add(0, {500, 0}, kCycles, L"c1"), S_OK);
    ASSERT_EQ(Add(0, {100, 0}, kCycles, L"c0"), S_OK);
    ASSERT_EQ(Add(0, {100, 1}, kCycles, L"c2"), S_OK);
    ASSERT_EQ(Add(1, {100, 0}, kGenerated, L"g0"), S_OK);
    ASSERT_EQ(Add(1, {200, 1}, kGenerated, L"g1"), S_OK);
    ASSERT_EQ(Add(0, {300, 1}, kGenerated, L"g2"), S_OK);
    ASSERT_EQ(Add(-1, {0, 0}, 7, L"user"), S_OK);
  }
  Ref<IKymarCommentList> list_;
};

TEST_F(CommentTest, CommentsAreListedInPositionOrderAndFilteredByOwnerAndChannel) {
  AddSet();
  EXPECT_EQ(All(), (std::vector<std::wstring>{L"user", L"c0", L"g0", L"c1", L"c2", L"g1", L"g2"}));
  EXPECT_EQ(All(-1, kCycles), (std::vector<std::wstring>{L"c0", L"c1", L"c2"}));
  EXPECT_EQ(All(1, 0), (std::vector<std::wstring>{L"g0", L"g1"}));
  EXPECT_EQ(All(0, kGenerated), (std::vector<std::wstring>{L"g2"}));
  // A comment's fields come back as given.
  Ref<IKymarCommentArray> a;
  ASSERT_EQ(list_->GetComments(1, kGenerated, a.Out()), S_OK);
  Ref<IKymarComment> c;
  ASSERT_EQ(a->GetItem(1, c.Out()), S_OK);
  KymarRecordPosition pos{};
  LONG channel = 0;
  DWORD owner = 0;
  COLORREF color = 0;
  c->GetPosition(&pos);
  c->GetChannel(&channel);
  c->GetOwner(&owner);
  c->GetColor(&color);
  EXPECT_EQ(pos, (KymarRecordPosition{200, 1}));
  EXPECT_EQ(channel, 1);
  EXPECT_EQ(owner, kGenerated);
  EXPECT_EQ(color, 0x00FF00u);
  EXPECT_EQ(a->GetItem(2, c.Out()), E_INVALIDARG);
}

TEST_F(CommentTest, CommentsOutsideTheRecordingAreRefused) {
  struct Case {
    LONG channel;
    KymarRecordPosition pos;
  } bad[] = {{2, {0, 0}}, {-2, {0, 0}}, {0, {1001, 0}}, {0, {0, 2}}, {0, {-1, 0}}};
  for (auto& b : bad) EXPECT_EQ(Add(b.channel, b.pos, kCycles, L"x"), E_INVALIDARG) << b.channel;
  EXPECT_EQ(Add(0, {1000, 0}, kCycles, L"at the end"), S_OK);
  EXPECT_EQ(All().size(), 1u);
}

TEST_F(CommentTest, RemovalByOwnerByKindInAChannelAndByRecordRange) {
  struct Case {
    const char* what;
    HRESULT (*remove)(IKymarCommentList*);
    HRESULT hr;
    std::vector<std::wstring> left;
  } cases[] = {
      {"owner", [](IKymarCommentList* l) { return l->RemoveByOwner(kCycles); }, S_OK,
       {L"user", L"g0", L"g1", L"g2"}},
      {"kind in channel 1", [](IKymarCommentList* l) { return l->RemoveByKind(1, kGenerated); }, S_OK,
       {L"user", L"c0", L"c1", L"c2", L"g2"}},
      {"kind for all channels", [](IKymarCommentList* l) { return l->RemoveByKind(-1, 7); }, S_OK,
       {L"c0", L"g0", L"c1", L"c2", L"g1", L"g2"}},
      {"range [1, 2) of channel 0", [](IKymarCommentList* l) { return l->RemoveInRange(1, 2, 0, kCycles); }, S_OK,
       {L"user", L"c0", L"g0", L"c1", L"g1", L"g2"}},
      {"range [0, 1) of channel 1", [](IKymarCommentList* l) { return l->RemoveInRange(0, 1, 1, kGenerated); }, S_OK,
       {L"user", L"c0", L"c1", L"c2", L"g1", L"g2"}},
      {"nothing of an unknown owner", [](IKymarCommentList* l) { return l->RemoveByOwner(99); }, S_FALSE,
       {L"user", L"c0", L"g0", L"c1", L"c2", L"g1", L"g2"}},
      {"empty range", [](IKymarCommentList* l) { return l->RemoveInRange(1, 1, 0, kCycles); }, S_FALSE,
       {L"user", L"c0", L"g0", L"c1", L"c2", L"g1", L"g2"}},
  };
  for (auto& c : cases) {
    list_->RemoveByOwner(kCycles);
    list_->RemoveByOwner(kGenerated);
    list_->RemoveByOwner(7);
    AddSet();
    EXPECT_EQ(c.remove(list_.get()), c.hr) << c.what;
    EXPECT_EQ(All(), c.left) << c.what;
  }
}

TEST_F(CommentTest, FindAtGivesTheOwnersCommentsNearestFirstWithinTheLimit) {
  AddSet();
  ASSERT_EQ(Add(0, {480, 0}, kCycles, L"c1b"), S_OK);
  ASSERT_EQ(Add(0, {520, 0}, kCycles, L"c1c"), S_OK);
  struct Case {
    LONG channel;
    KymarRecordPosition pos;
    LONG limit;
    DWORD owner;
    HRESULT hr;
    std::vector<std::wstring> found;
  } cases[] = {
      {0, {500, 0}, 0x7FFFFFFF, kCycles, S_OK, {L"c1", L"c1b", L"c1c", L"c0"}},
      {0, {500, 0}, 0, kCycles, S_OK, {L"c1"}},
      {0, {505, 0}, 20, kCycles, S_OK, {L"c1", L"c1c"}},
      // Both ends of the window belong to it; ties in position order.
      {0, {505, 0}, 15, kCycles, S_OK, {L"c1", L"c1c"}},
      {0, {500, 0}, 20, kCycles, S_OK, {L"c1", L"c1b", L"c1c"}},
      {0, {500, 0}, 19, kCycles, S_OK, {L"c1"}},
      {0, {481, 0}, 1, kCycles, S_OK, {L"c1b"}},
      {0, {500, 0}, -1, kCycles, S_FALSE, {}},
      // A window reaching past the record's samples on both sides.
      {0, {0x7FFFFFF0, 0}, 0x7FFFFFFF, kCycles, S_OK, {L"c1c", L"c1", L"c1b", L"c0"}},
      {0, {300, 1}, 0, kGenerated, S_OK, {L"g2"}},
      {-1, {100, 0}, 0, kGenerated, S_OK, {L"g0"}},
      {0, {100, 0}, 0, kGenerated, S_FALSE, {}},
      {0, {100, 1}, 0x7FFFFFFF, kCycles, S_OK, {L"c2"}},
  };
  for (auto& c : cases) {
    Ref<IKymarCommentArray> a;
    EXPECT_EQ(list_->FindAt(0, c.channel, c.pos, c.limit, c.owner, a.Out()), c.hr);
    ASSERT_TRUE(a);
    EXPECT_EQ(Texts(a.get()), c.found) << c.pos.sample << " " << c.limit;
  }
}

TEST_F(CommentTest, CommentsMoveWithTheirRecordsAndGoWithThem) {
  AddSet();
  quellmar::RecordSpec r;
  r.channels = {Ramp(10, 0)};
  doc_->InsertRecord(1, std::move(r));  // record 1 becomes record 2
  Ref<IKymarCommentArray> a;
  ASSERT_EQ(list_->FindAt(0, 0, {100, 2}, 0, kCycles, a.Out()), S_OK);
  EXPECT_EQ(Texts(a.get()), (std::vector<std::wstring>{L"c2"}));
  doc_->RemoveRecords(0, 1);  // record 0 and its comments go
  EXPECT_EQ(All(), (std::vector<std::wstring>{L"c2", L"g1", L"g2"}));
  ASSERT_EQ(list_->FindAt(0, 0, {100, 1}, 0, kCycles, a.Out()), S_OK);
  EXPECT_EQ(Texts(a.get()), (std::vector<std::wstring>{L"c2"}));
}

TEST_F(CommentTest, UpdatesNestAndAnUnmatchedEndIsAnError) {
  EXPECT_EQ(list_->EndUpdate(), E_UNEXPECTED);
  EXPECT_EQ(list_->BeginUpdate(), S_OK);
  EXPECT_EQ(list_->BeginUpdate(), S_OK);
  EXPECT_EQ(Add(0, {1, 0}, kCycles, L"inside"), S_OK);
  EXPECT_EQ(doc_->open_updates(), 2);
  EXPECT_EQ(list_->EndUpdate(), S_OK);
  EXPECT_EQ(list_->EndUpdate(), S_OK);
  EXPECT_EQ(list_->EndUpdate(), E_UNEXPECTED);
  EXPECT_EQ(All().size(), 1u);
}

// A module adds its comments under one update: once it ends, the list holds no room worth
// speaking of beyond them (it grows by doubling), and every comment is still there.
TEST_F(CommentTest, ABatchOfCommentsKeepsNoMoreRoomThanItNeeds) {
  constexpr LONG kCount = 1100;  // just past a doubling of the list's room
  ASSERT_EQ(list_->BeginUpdate(), S_OK);
  for (LONG i = 0; i < kCount; ++i) ASSERT_EQ(Add(0, {i % 1000, 0}, kCycles, L"BP: Cycle"), S_OK);
  const size_t during = doc_->comment_store().entry_capacity();
  ASSERT_EQ(list_->EndUpdate(), S_OK);
  const size_t after = doc_->comment_store().entry_capacity();
  EXPECT_GT(during, size_t{kCount} * 5 / 4);
  EXPECT_LE(after, size_t{kCount} * 5 / 4);
  EXPECT_EQ(All().size(), size_t{kCount});
  // Adding again after the batch grows the list as before.
  EXPECT_EQ(Add(0, {999, 0}, kCycles, L"one more"), S_OK);
  EXPECT_EQ(All().back(), L"one more");
}

TEST_F(CommentTest, AHandedOutCommentOutlivesItsRemoval) {
  ASSERT_EQ(Add(0, {5, 0}, kCycles, L"kept"), S_OK);
  Ref<IKymarCommentArray> a;
  ASSERT_EQ(list_->GetComments(-1, 0, a.Out()), S_OK);
  EXPECT_EQ(list_->RemoveByOwner(kCycles), S_OK);
  EXPECT_EQ(Texts(a.get()), (std::vector<std::wstring>{L"kept"}));
}

// Texts of every kind, in a list large enough to fill several of the store's text blocks, come
// back exactly and in order, also after removals that free most of the room (the kept texts are
// then moved together) and after comments added out of position order.
TEST_F(CommentTest, EveryTextComesBackExactlyThroughRemovalsAndOutOfOrderAdds) {
  const std::wstring special[] = {
      L"",                                   // empty
      L"BP: Cycle 1; Cycle Height = 41.2 mmHg; Cycle Duration = 0.504 s",  // ASCII
      L"caf\u00e9 \u00b5V",                  // Latin-1 beyond ASCII
      L"\u0394p \u2192 \u20ac",               // other BMP characters
      std::wstring(1, static_cast<wchar_t>(0x1F600)),  // beyond the BMP
      std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x",  // a lone surrogate
      std::wstring(1, static_cast<wchar_t>(0x7F)) + L"\t\r\n\"",  // controls, quote
  };
  const std::wstring longWide = std::wstring(300000, L'a') + L"\u00e9";  // longer than a block in 4-byte units
  const std::wstring longAscii(1200000, L'z');                            // longer than a block
  struct Added {
    KymarRecordPosition pos;
    DWORD owner;
    std::wstring text;
  };
  std::vector<Added> added;
  const auto text = [&](size_t i) {
    if (i == 5000) return longWide;
    if (i == 20001) return longAscii;
    if (i % 97 == 0) return special[(i / 97) % std::size(special)];
    return L"BP: Cycle " + std::to_wstring(i) + L"; Cycle Height = " + std::to_wstring(i * 0.37) + L" mmHg";
  };
  // 30 000 comments of about 50 characters: over a megabyte of text. Owners alternate.
  for (size_t i = 0; i < 30000; ++i) {
    const KymarRecordPosition pos{static_cast<LONG>(i / 40), 0};
    const DWORD owner = i % 3 == 0 ? kGenerated : kCycles;
    const std::wstring t = text(i);
    ASSERT_EQ(Add(0, pos, owner, t.c_str()), S_OK);
    added.push_back({pos, owner, t});
  }
  const auto expect = [&](const char* when) {
    std::vector<std::wstring> want;
    for (const Added& a : added) want.push_back(a.text);
    const std::vector<std::wstring> got = All();
    ASSERT_EQ(got.size(), want.size()) << when;
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << when << ", comment " << i;
    // The document's own walk gives the same texts and positions.
    size_t i = 0;
    doc_->VisitComments([&](const quellmar::RecordingDocument::CommentRef& c) {
      ASSERT_LT(i, added.size());
      EXPECT_EQ(c.text, added[i].text) << when << ", visit " << i;
      EXPECT_EQ(c.position.sample, added[i].pos.sample);
      ++i;
    });
    EXPECT_EQ(i, added.size()) << when;
  };
  expect("after adding");

  // Two thirds go: the room of their texts is given back, the rest stays as it was.
  ASSERT_EQ(list_->RemoveByOwner(kCycles), S_OK);
  std::erase_if(added, [](const Added& a) { return a.owner == kCycles; });
  expect("after removing the cycles");
  EXPECT_LT(doc_->comment_store().text_bytes(), size_t{4} << 20);

  // Comments added before, between and at the positions of others: each goes after every one at
  // or before its position.
  const KymarRecordPosition places[] = {{0, 0}, {374, 0}, {5, 0}, {749, 0}, {374, 0}, {0, 1}};
  for (size_t k = 0; k < std::size(places); ++k) {
    const std::wstring t = special[k % std::size(special)] + L"#" + std::to_wstring(k);
    ASSERT_EQ(Add(1, places[k], kCycles, t.c_str()), S_OK);
    auto at = std::upper_bound(added.begin(), added.end(), places[k], [](const KymarRecordPosition& p, const Added& a) {
      return p.record != a.pos.record ? p.record < a.pos.record : p.sample < a.pos.sample;
    });
    added.insert(at, {places[k], kCycles, t});
  }
  expect("after adding out of order");

  // The rest goes, and the list starts again.
  ASSERT_EQ(list_->RemoveByOwner(kGenerated), S_OK);
  ASSERT_EQ(list_->RemoveByOwner(kCycles), S_OK);
  added.clear();
  expect("after removing all");
  EXPECT_EQ(doc_->comment_store().text_bytes(), 0u);
  ASSERT_EQ(Add(0, {1, 0}, kCycles, special[3].c_str()), S_OK);
  added.push_back({{1, 0}, kCycles, special[3]});
  expect("after adding again");
}

// A string of the shared representation layout, made by hand as a module's string library lays
// it out: the interface table, then the 32-byte header, then the text.
class SharedLayoutString final : public IORVString {
 public:
  // `length` and `capacity` go into the header as given (units, terminator included).
  SharedLayoutString(const std::wstring& text, uint32_t length, uint32_t capacity) : capacity_(capacity), length_(length) {
    std::fill(std::begin(text_), std::end(text_), L'\0');
    std::copy(text.begin(), text.end(), text_);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs_); }
  HRESULT STDMETHODCALLTYPE SetText(BSTR) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBSTR(BSTR*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsEmpty(VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLength(int32_t*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsEqual(IORVString*, VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsShared(VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
  int32_t STDMETHODCALLTYPE GetRepKind() noexcept override { return ORVSTRING_REP_KIND; }
  // Copies min(length, capacity) units: what a reader through the interface gets.
  HRESULT STDMETHODCALLTYPE CopyTo(int32_t bytes, void* buffer) noexcept override {
    const uint32_t units = std::min(length_, capacity_);
    if (bytes < static_cast<int32_t>(units * sizeof(WCHAR))) return E_FAIL;
    std::memcpy(buffer, text_, units * sizeof(WCHAR));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLengthAndKind(int32_t* count, int32_t* kind) noexcept override {
    *count = static_cast<int32_t>(std::min(length_, capacity_)) - 1;
    *kind = ORVSTRING_TEXT_WCHAR;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCapacity(int32_t*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateRep(uint32_t, IORVString**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVariant(VARIANT*) noexcept override { return E_NOTIMPL; }
  int32_t STDMETHODCALLTYPE Length() noexcept override { return static_cast<int32_t>(length_) - 1; }
  HRESULT STDMETHODCALLTYPE Destroy() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NullOperation() noexcept override { return S_OK; }
  WCHAR* STDMETHODCALLTYPE TextPointer() noexcept override { return text_; }
  // The fields sit where the layout puts them.
  bool HasTheLayout() const {
    const char* base = reinterpret_cast<const char*>(static_cast<const IORVString*>(this));
    return reinterpret_cast<const char*>(&capacity_) == base + 24 && reinterpret_cast<const char*>(&length_) == base + 28 &&
           reinterpret_cast<const char*>(text_) == base + ORVSTRING_HEADER_BYTES;
  }

 private:
  char* narrow_ = nullptr;
  int32_t narrowValid_ = 0;
  int32_t refs_ = 1;
  uint32_t capacity_;
  uint32_t length_;
  WCHAR text_[16];
};

// A module's string of the shared layout is read in place, exactly as through its CopyTo: to its
// length, up to a NUL inside it; a header that does not describe its text is read through the
// interface instead.
TEST_F(CommentTest, StringsOfTheSharedLayoutAreReadAsTheirCopyWouldGiveThem) {
  const std::wstring withNul(L"ab\0cd", 5);
  struct Case {
    const char* what;
    std::wstring text;
    uint32_t length, capacity;
    std::wstring stored;
  } cases[] = {
      {"ASCII", L"BP: Cycle 1", 12, 16, L"BP: Cycle 1"},
      {"beyond ASCII", L"H\u00f6he \u00b5s \u4e2d", 10, 16, L"H\u00f6he \u00b5s \u4e2d"},
      {"empty", L"", 1, 16, L""},
      {"a NUL inside ends it", withNul, 6, 16, L"ab"},
      {"a NUL before characters beyond ASCII ends it", std::wstring(L"ab\0\u00f6\u4e2d", 5), 6, 16, L"ab"},
      {"a NUL at the length's end", std::wstring(L"abc\0", 4), 5, 16, L"abc"},
      {"shorter length than its characters", L"abcdef", 4, 16, L"abc"},
      {"length beyond the capacity: read through the interface", L"abcdefgh", 12, 6, L"abcde"},
  };
  LONG sample = 0;
  for (const Case& c : cases) {
    SharedLayoutString s(c.text, c.length, c.capacity);
    ASSERT_TRUE(s.HasTheLayout());
    ASSERT_EQ(list_->AddComment(0, 0, {sample++, 0}, 3, 0, 0x00FF00, &s), S_OK) << c.what;
  }
  const std::vector<std::wstring> texts = All(-1, 3);
  ASSERT_EQ(texts.size(), std::size(cases));
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], cases[i].stored) << cases[i].what;
}

}  // namespace
