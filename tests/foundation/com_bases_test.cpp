// The five-interface COM base, the attaching array of observed subjects and the deletion of
// owned framework fonts and bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <owl/gdiobjec.h>
#include <pl/capture.h>

#include "foundation/attaching_array.h"
#include "foundation/owned_gdi.h"
#include "foundation/simple_unknown.h"

namespace {

// Each generated interface names its method after itself, so one class can override the five
// separately instead of one override serving several bases. The protected destructor keeps a
// delete through an interface pointer from compiling; lifetime is left to Release.
#define FACE(N)                                  \
  struct N : IUnknown {                                    \
    virtual int STDMETHODCALLTYPE Which##N() noexcept = 0; \
                                                           \
   protected:                                              \
    ~N() = default;                                        \
  };
FACE(IFaceA)
FACE(IFaceB)
FACE(IFaceC)
FACE(IFaceD)
FACE(IFaceE)
#undef FACE
}  // namespace
// The five ids differ only in their last digit, so a lookup that compared less than the whole GUID
// would hand out the wrong face.
PL_INTERFACE_ID(IFaceA, "{A0000000-0000-0000-0000-000000000001}");
PL_INTERFACE_ID(IFaceB, "{A0000000-0000-0000-0000-000000000002}");
PL_INTERFACE_ID(IFaceC, "{A0000000-0000-0000-0000-000000000003}");
PL_INTERFACE_ID(IFaceD, "{A0000000-0000-0000-0000-000000000004}");
PL_INTERFACE_ID(IFaceE, "{A0000000-0000-0000-0000-000000000005}");

namespace {

// Counts runs of ~Five. It lives as long as the process, so the test sets it to zero before it
// creates an object.
int g_destroyed = 0;

class Five final : public SimpleUnknownImp5<IFaceA, IFaceB, IFaceC, IFaceD, IFaceE> {
 public:
  // The five results differ because the methods sit at the same place in their interfaces'
  // vtables: a call through a wrongly adjusted pointer would probably still run, but return
  // another face's number.
  int STDMETHODCALLTYPE WhichIFaceA() noexcept override { return 1; }
  int STDMETHODCALLTYPE WhichIFaceB() noexcept override { return 2; }
  int STDMETHODCALLTYPE WhichIFaceC() noexcept override { return 3; }
  int STDMETHODCALLTYPE WhichIFaceD() noexcept override { return 4; }
  int STDMETHODCALLTYPE WhichIFaceE() noexcept override { return 5; }
  ~Five() override { ++g_destroyed; }
};

TEST(SimpleUnknownImp5, EachInterfaceGetsItsOwnFaceOnOneCountAndTheLastReleaseDeletes) {
  g_destroyed = 0;
  auto* five = new Five;
  EXPECT_EQ(five->RefCount(), 1);
  void* p = nullptr;
  ASSERT_EQ(five->QueryInterface(IID_IUnknown, &p), S_OK);
  // Five contains five IUnknown bases, and COM identity needs one fixed answer among them. Here it
  // is the one inside IFaceA.
  EXPECT_EQ(p, static_cast<IFaceA*>(five));
  struct Case {
    REFIID iid;
    int which;
  } cases[] = {{iid_of<IFaceA>::value, 1}, {iid_of<IFaceB>::value, 2}, {iid_of<IFaceC>::value, 3},
               {iid_of<IFaceD>::value, 4}, {iid_of<IFaceE>::value, 5}};
  for (const Case& c : cases) {
    void* face = nullptr;
    ASSERT_EQ(five->QueryInterface(c.iid, &face), S_OK) << c.which;
    int got = 0;
    // A void* carries no type, so it must be cast to exactly the interface that was asked for; a
    // cast to another face would not adjust the address.
    switch (c.which) {
      case 1: got = static_cast<IFaceA*>(face)->WhichIFaceA(); break;
      case 2: got = static_cast<IFaceB*>(face)->WhichIFaceB(); break;
      case 3: got = static_cast<IFaceC*>(face)->WhichIFaceC(); break;
      case 4: got = static_cast<IFaceD*>(face)->WhichIFaceD(); break;
      default: got = static_cast<IFaceE*>(face)->WhichIFaceE(); break;
    }
    EXPECT_EQ(got, c.which);
  }
  // One reference from creation, one from the IID_IUnknown query and five from the loop make 7, as
  // nothing has been released yet.
  EXPECT_EQ(five->RefCount(), 7);
  // Starts as a non-null value, so the null found afterwards must have been written by the failing
  // query.
  void* none = reinterpret_cast<void*>(1);
  constexpr GUID kOther = pl::guid("{B0000000-0000-0000-0000-000000000009}");
  EXPECT_EQ(five->QueryInterface(kOther, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(five->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  // Releases through different faces share the one count.
  IFaceE* e = five;
  // Six releases take the count from 7 to 1, which also shows that the two failed queries added no
  // reference.
  for (int i = 0; i < 6; ++i) e->Release();
  EXPECT_EQ(g_destroyed, 0);
  // The last release goes through another face than the six before it and must still reach ~Five.
  // The pointer dangles from here on, so only the global counter is read.
  EXPECT_EQ(static_cast<IFaceC*>(five)->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);
}

struct Observer {};
struct Subject {
  std::vector<Observer*> attached;
  int detaches = 0;
  void Attach(Observer* o) { attached.push_back(o); }
  // The erase drops every entry equal to o and accepts an absent one, so a superfluous detach
  // leaves no trace in the list. The separate counter makes it visible.
  void Detach(Observer* o) {
    ++detaches;
    attached.erase(std::remove(attached.begin(), attached.end(), o), attached.end());
  }
};

TEST(AttachingPtrArray, AddAttachesRemoveDetachesAndTheObserverMovesWithSetObserver) {
  Observer first, second;
  // The subjects are declared outside the array's block because its destructor still calls Detach
  // on those it holds.
  Subject a, b;
  {
    ORV::AttachingPtrArray<Subject, Observer> observed(&first);
    observed.Add(&a);
    observed.Add(&b);
    observed.Add(&a);      // already held
    observed.Add(nullptr);  // nothing
    EXPECT_EQ(observed.Count(), 2u);
    EXPECT_EQ(a.attached, std::vector<Observer*>{&first});
    EXPECT_EQ(b.attached, std::vector<Observer*>{&first});

    // Each held subject must lose the old observer and gain the new one; comparing the whole list
    // catches a missing detach as well as a missing attach.
    observed.SetObserver(&second);
    EXPECT_EQ(a.attached, std::vector<Observer*>{&second});
    EXPECT_EQ(b.attached, std::vector<Observer*>{&second});

    observed.Remove(&a);
    EXPECT_TRUE(a.attached.empty());
    EXPECT_EQ(observed.Count(), 1u);
    EXPECT_EQ(observed[0], &b);
    const int detaches = a.detaches;
    observed.Remove(&a);  // not held: nothing
    EXPECT_EQ(a.detaches, detaches);
  }
  EXPECT_TRUE(b.attached.empty()) << "the array detaches its observer when it goes";
}

TEST(AttachingPtrArray, WithoutAnObserverSubjectsAreOnlyKept) {
  Subject a;
  ORV::AttachingPtrArray<Subject, Observer> observed;
  observed.Add(&a);
  EXPECT_TRUE(observed.Contains(&a));
  EXPECT_TRUE(a.attached.empty());
  observed.Remove(&a);
  EXPECT_EQ(a.detaches, 0);
  Observer o;
  observed.Add(&a);
  observed.SetObserver(&o);
  EXPECT_EQ(a.attached, std::vector<Observer*>{&o});
  // Clearing the observer detaches the old one and attaches nothing; a null passed to Attach would
  // show up as an entry in the list.
  observed.SetObserver(nullptr);
  EXPECT_TRUE(a.attached.empty());
}

TEST(DeleteOwned, FontsAndBitmapsAreDeletedOnceAndThePointerCleared) {
  // The counts are compared with this starting value, so GDI objects that already exist do not
  // disturb the test.
  const size_t before = pl::GetLiveGdiObjectCount();
  owl::TFont* font = new owl::TFont(L"Arial", 12);
  owl::TBitmap* bitmap = new owl::TBitmap(4, 4);
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), before + 2);
  DeleteOwnedFont(font);
  DeleteOwnedBitmap(bitmap);
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), before);
  // Relies on the first calls having cleared the pointers; with the old addresses kept this would
  // be a double delete.
  DeleteOwnedFont(font);  // null: nothing
  DeleteOwnedBitmap(bitmap);
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), before);
}

}  // namespace
