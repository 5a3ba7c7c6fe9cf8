// The module's front door through the host: it announces its version, registers its lists in
// its order, and the host's engine creates its functions by their main and alternative names,
// plainly and aggregated, with a clean reference audit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "glue_outer.h"
#include "host.h"

namespace {

using quellmar::Ref;

// Each test calls Load itself rather than finding the module already loaded, so it can set up the
// host's application first, as the announcement test does.
class ModuleThroughHost : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetOutput([this](const std::string& line) { lines_.push_back(line); });
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
  }
  void Load() { ASSERT_TRUE(host_.LoadModule(PRESSORA_MODULE)) << host_.error(); }
  void TearDown() override {
    // A test that shut the host down has already read the findings. For the others, each finding
    // of the shutdown becomes a failure, so even a test with no expectation about references is
    // audited.
    if (host_.shut_down()) return;
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }
  // The application object stands in for the document that enumerators are created on. The pointer
  // is borrowed: no reference is added for the caller.
  IUnknown* Document() { return static_cast<IZELHostApplication*>(&host_.app()); }

  quellmar::Host host_;
  std::vector<std::string> lines_;
};

// A GUID alone does not identify a registered class: five functions share kBP and differ only in
// their sub number, 7 to 11, and kChanCalc serves both the calculation (0) and its settings (1).
constexpr GUID kBP = pl::guid("{2385DF3E-D102-4DF6-AF33-387710F6A33D}");
constexpr GUID kComment = pl::guid("{F3E27A18-42E0-11DB-964F-00E08161165F}");
constexpr GUID kModule = pl::guid("{753DD95A-5486-4953-BBD0-F0EBD1A5DB77}");
constexpr GUID kTableView = pl::guid("{49AB5317-8F0A-472A-918F-4E0B20AC2B80}");
constexpr GUID kChanCalc = pl::guid("{CD055DCD-F991-4AC7-9A17-23528652002F}");

TEST_F(ModuleThroughHost, AnnouncesItsVersionAndRegistersItsListsInOrder) {
  Load();
  EXPECT_EQ(host_.registration_result(), S_OK);
  EXPECT_EQ(host_.app().Announcements(), std::vector<std::wstring>{L"Pressora blood-pressure analysis 1.0 Final"});

  struct Expected {
    const wchar_t* name;
    GUID guid;
    WORD sub;
    GUID category;
  };
  const GUID kFunction = pl::guid("{8FC37F03-9357-11D4-8112-00A0C9E26433}");
  // The order of the rows is part of what is checked. The kBP functions come as 10, 11, 9, 8, 7,
  // so the table must not be sorted by name or number.
  const Expected classes[] = {
      {L"BPComment", kComment, 0, kFunction},
      {L"PressoraSettings", kChanCalc, 1, pl::guid("{E058F3B0-DCE3-11D3-80E8-00A0C9E26433}")},
      {L"Pressora", kChanCalc, 0, pl::guid("{5388E470-F2ED-11D2-809C-00A0C9E26433}")},
      {L"BPAnalysisV", kBP, 10, kFunction},
      {L"BPRegion", kBP, 11, kFunction},
      {L"BPShowAverage", kBP, 9, kFunction},
      {L"BPAverage", kBP, 8, kFunction},
      {L"BPAlignV", kBP, 7, kFunction},
  };
  // Then the document class and the three view classes.
  const wchar_t* const docAndViews[] = {L"Pressora Document", L"Pressora Classifier View",
                                        L"Pressora Analysis View", L"Pressora Table View"};
  auto registered = host_.framework().Classes();
  // This has to be an assertion, because the loops below index `registered` by the sizes of the
  // two tables (8 + 4 = 12). It also catches a class registered beyond the expected ones.
  ASSERT_EQ(registered.size(), std::size(classes) + std::size(docAndViews));
  for (size_t i = 0; i < std::size(docAndViews); ++i)
    EXPECT_EQ(registered[std::size(classes) + i].name, docAndViews[i]) << i;
  for (size_t i = 0; i < std::size(classes); ++i) {
    EXPECT_EQ(registered[i].name, classes[i].name) << i;
    // The expected id is not written down as a constant: the same framework is asked for the id of
    // the GUID and sub number, and the registered one must equal it.
    EXPECT_EQ(static_cast<DWORD>(registered[i].id), host_.framework().MakeId(classes[i].guid, classes[i].sub)) << i;
    EXPECT_EQ(registered[i].category, classes[i].category) << i;
  }

  struct Message {
    const wchar_t* name;
    GUID guid;
    WORD sub;
  } messages[] = {{L"BP_Analyze", kModule, 2}, {L"BP_ClearAnalysis", kModule, 1},
                  {L"BP_TableView_CopyToTabulon", kTableView, 0}};
  auto named = host_.framework().MessageClasses();
  ASSERT_EQ(named.size(), std::size(messages));
  for (size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(named[i].name, messages[i].name) << i;
    EXPECT_EQ(named[i].id, host_.framework().MakeId(messages[i].guid, messages[i].sub)) << i;
    EXPECT_EQ(named[i].group, L"Pressora") << i;
  }
}

TEST_F(ModuleThroughHost, TellsAHostThatSkipsAnnouncementsNothing) {
  // Must come before Load: the module makes its announcement while it is being loaded, so setting
  // this afterwards would be too late.
  host_.app().SetSkipAnnouncements(true);
  Load();
  EXPECT_TRUE(host_.app().Announcements().empty());
  EXPECT_EQ(host_.registration_result(), S_OK);
}

TEST_F(ModuleThroughHost, TheEngineCreatesFunctionsByTheirMainAndAlternativeNames) {
  Load();
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"BPAlignV", L"BPAlignA"},       {L"BPAnalysisV", L"BPAnalysisA"}, {L"BPAverage", L"BPAvg"},
      {L"BPShowAverage", L"BPShowAvg"}, {L"BPRegion", L"BPRgn"},          {L"BPComment", L"BPCom"},
  };
  for (auto& [main, alias] : names) {
    SCOPED_TRACE(quellmar::Narrow(main));
    quellmar::CalcFunctionMatch byMain = quellmar::FindCalcFunction(host_.framework(), main);
    quellmar::CalcFunctionMatch byAlias = quellmar::FindCalcFunction(host_.framework(), alias);
    ASSERT_TRUE(byMain.function);
    EXPECT_FALSE(byMain.byAlias);
    // Both names must lead to the same class object, so an alternative name is not a second
    // registration. Only the byAlias flag tells which way it was found.
    EXPECT_EQ(byAlias.function.get(), byMain.function.get());
    EXPECT_TRUE(byAlias.byAlias);
    LONG classId = 0;
    byMain.function->GetId(&classId);
    for (const wchar_t* name : {main, alias}) {
      Ref<ICalcEnum> e;
      ASSERT_EQ(quellmar::CreateCalcEnum(host_.framework(), name, Document(), e.Out()), S_OK);
      Ref<ICalcEnumClass2> cls;
      EXPECT_EQ(e->GetFunctionClass(cls.Out()), S_OK);
      EXPECT_EQ(cls.get(), byMain.function.get());
      LONG id = 0;
      EXPECT_EQ(e->GetFunctionId(&id), S_OK);
      EXPECT_EQ(id, classId);
      cls.Reset();
      // Reset answers the count left after its release, so 0 shows that neither the creation nor
      // the two queries left an extra reference on the enumerator.
      EXPECT_EQ(e.Reset(), 0u) << "the caller held the only reference";
    }
  }
  // Names match exactly: another case (bpalignv) or a mere prefix (BPAlign) is refused. Pressora
  // is registered, but as a channel calculation, so it is no function name either.
  for (const wchar_t* unknown : {L"bpalignv", L"BPAlign", L"Pressora", L""}) {
    Ref<ICalcEnum> e;
    EXPECT_EQ(quellmar::CreateCalcEnum(host_.framework(), unknown, Document(), e.Out()), E_INVALIDARG)
        << quellmar::Narrow(unknown);
    EXPECT_FALSE(e);
  }
}

TEST_F(ModuleThroughHost, AggregatedEnumeratorsPassTheReferenceAudit) {
  Load();
  for (const wchar_t* name : {L"BPAlignA", L"BPAvg", L"BPShowAvg", L"BPRgn", L"BPAnalysisA", L"BPCom"}) {
    SCOPED_TRACE(quellmar::Narrow(name));
    auto match = quellmar::FindCalcFunction(host_.framework(), name);
    ASSERT_TRUE(match.function);
    // `raw` holds no reference. It is kept to read last_inner_release once `outer` has been reset.
    auto* raw = new gluetest::AggregatingOuter;
    Ref<gluetest::AggregatingOuter> outer = Ref<gluetest::AggregatingOuter>::Adopt(raw);
    ASSERT_EQ(outer->Aggregate(match.function.get(), Document()), S_OK);
    ASSERT_NE(outer->inner(), nullptr);
    // Still 1 after aggregation: the enumerator must not hold a reference on its outer, or the two
    // would keep each other alive and neither count would end.
    EXPECT_EQ(outer->RefCount(), 1);

    // The faces count on the outer and lead back to its identity.
    Ref<ICalcEnum> face = quellmar::QueryAs<ICalcEnum>(static_cast<IUnknown*>(outer.get()));
    ASSERT_TRUE(face);
    EXPECT_EQ(outer->RefCount(), 2);
    EXPECT_EQ(quellmar::QueryAs<IUnknown>(face.get()).get(), static_cast<IUnknown*>(outer.get()));
    // The stream interface to ask for depends on the function: floats for one that yields values,
    // event objects for BPAvg, and events for the rest.
    DWORD type = 0;
    face->GetTypeId(&type);
    const IID& stream = type == CALC_TYPE_VALUES ? iid_of<IEnumFloatEx>::value
                        : name == std::wstring(L"BPAvg") ? iid_of<IEnumEventObjectEx>::value
                                                          : iid_of<IEnumEventEx>::value;
    Ref<IUnknown> second;
    ASSERT_EQ(face->QueryInterface(stream, reinterpret_cast<void**>(second.Out())), S_OK);
    // The creator's reference, `face` and `second` make 3, since the references taken through the
    // inner object's interfaces are counted on the outer.
    EXPECT_EQ(outer->RefCount(), 3);

    // A stand-alone copy lives on its own count; a copy for a second outer counts on that one.
    Ref<ICalcEnum> alone;
    ASSERT_EQ(face->Clone(nullptr, alone.Out()), S_OK);
    EXPECT_EQ(outer->RefCount(), 3);
    Ref<gluetest::AggregatingOuter> other = Ref<gluetest::AggregatingOuter>::Adopt(new gluetest::AggregatingOuter);
    // With an outer given, Clone hands back the copy's inner unknown through a pointer typed
    // ICalcEnum, hence the reinterpret_cast below. Its Release works on the copy's own count and
    // not on that of `other`, which stays at 1. As `other` never stores this pointer, the test has
    // to release it.
    ICalcEnum* otherInner = nullptr;
    ASSERT_EQ(face->Clone(static_cast<IUnknown*>(other.get()), &otherInner), S_OK);
    EXPECT_EQ(other->RefCount(), 1);
    EXPECT_EQ(reinterpret_cast<IUnknown*>(otherInner)->Release(), 0u) << "the copy's one reference";

    // Both faces must go before `outer`. While they live they hold two of its three references, so
    // resetting `outer` would not end its count and Dispose would not run.
    second.Reset();
    face.Reset();
    // The copy made without an outer is still alive after the face it was cloned from has gone,
    // and this was its only reference.
    EXPECT_EQ(alone.Reset(), 0u);
    EXPECT_EQ(outer->RefCount(), 1);
    outer.Reset();
    // The field starts at 1 and only Dispose changes it, so 0 proves both that the outer was
    // disposed of and that its release of the inner unknown was the last one.
    EXPECT_EQ(raw->last_inner_release, 0u) << "the enumerator went with its outer";
  }
  // Shut down only here, when the references taken in the loop are out of scope; one still held
  // would show up as a finding. TearDown then sees that the host is shut down and does nothing
  // more.
  auto findings = host_.Shutdown();
  for (auto& f : findings) ADD_FAILURE() << quellmar::FormatFinding(f);
}

TEST(QuellmarOnTheModule, ListShowsTheVersionAndTheRegistrationOrder) {
  const e2etest::CommandResult r = e2etest::QuellmarOnModule("list");
  const std::string& out = r.out;
  EXPECT_EQ(r.status, 0) << out;
  EXPECT_NE(out.find("module version: Pressora blood-pressure analysis 1.0 Final"), std::string::npos) << out;
  // Each search starts where the previous text was found, which is what checks the order. A
  // missing text leaves `at` unchanged, so the ones after it are still looked for. The closing
  // quote and the kind keep "Pressora" from matching the PressoraSettings line.
  size_t at = 0;
  for (const char* line : {"\"BPComment\" (calculation function)", "\"PressoraSettings\" (channel-calculation settings)",
                           "\"Pressora\" (channel calculation)", "\"BPAnalysisV\"", "\"BPRegion\"", "\"BPShowAverage\"",
                           "\"BPAverage\"", "\"BPAlignV\"", "BP_Analyze group \"Pressora\"", "BP_ClearAnalysis",
                           "BP_TableView_CopyToTabulon"}) {
    size_t found = out.find(line, at);
    EXPECT_NE(found, std::string::npos) << "in order: " << line << "\n" << out;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(out.find("audit:"), std::string::npos) << out;
}

}  // namespace
