#pragma once
// The module over a started host (tests/support/module_host.h), attached and registered the way
// the module registers itself (its document class and view classes, its calculation functions
// and named messages), and a recording opened as a host document with its module document.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/align/bpalign.h"
#include "analysis/average/bpaverage.h"
#include "analysis/measure/bpanalysis.h"
#include "analysis/region/bpregion.h"
#include "analysis/showaverage/bpshowaverage.h"
#include "document/commands/doc_ids.h"
#include "document/doc/doc.h"
#include "framework/entry/module_classes.h"
#include "framework/entry/module_object.h"
#include "framework/messages/named_messages.h"
#include "framework/services/host_services.h"
#include "menus.h"
#include "pl/automation_ui.h"
#include "support/module_host.h"

namespace commandstest {

using quellmar::MenuTree;
using quellmar::RecordingDocument;
using quellmar::Ref;

// The synthetic recording's channels.
constexpr LONG kPressure = 0;  // a pulse every 0.8 s, 5 to 65 units
constexpr LONG kEcg = 1;
constexpr LONG kDerived = 2;   // computed from the ECG channel
constexpr LONG kOther = 3;     // nothing depends on it
constexpr LONG kSamples = 8000;  // one record, 1 kHz

class DocCommands : public testsupport::ModuleHost {
 protected:
  // The record of the dialogs shown is the process's: each test counts only its own.
  void SetUp() override {
    pl::automation::ClearShownDialogs();
    ModuleHost::SetUp();
  }
  void Prepare() override {
    ASSERT_NO_FATAL_FAILURE(Attach());
    for (ICalcEnumClass2* c : {BPEnums::BPRegionClass(), BPEnums::BPAlignClass(), BPEnums::BPAverageClass(),
                               BPEnums::BPAnalysisClass(), BPEnums::BPShowAverageClass()})
      ASSERT_EQ(host_.framework().RegisterClassObject(c), S_OK);
    IMessageFactory* factory = GetMessageFactory();
    ASSERT_NE(factory, nullptr);
    for (IMsgIdMessageClassObject* m : {Pressora::Messages::AnalyzeMessage().GetMessageClass(),
                                        Pressora::Messages::ClearAnalysisMessage().GetMessageClass(),
                                        Pressora::Messages::CopyToTabulonMessage().GetMessageClass()})
      ASSERT_EQ(factory->RegisterMessageClass(0, m), S_OK);
    // The document class and the three view classes, as the module registers them; the host
    // then has them set themselves up (the document class registers the menu).
    RegisterDocumentAndViewClasses();
    host_.workspace().SetupClasses();
  }

  // A recording of one record: a pressure pulse train, an ECG-like channel, a channel computed
  // from the ECG and one unrelated channel.
  Ref<RecordingDocument> Synthetic() {
    auto rec = RecordingDocument::Create(&host_.framework(), L"synthetic");
    for (const wchar_t* title : {L"LVP", L"ECG", L"Derived", L"Other"}) {
      quellmar::ChannelSpec spec;
      spec.title = title;
      spec.unit = L"mmHg";
      rec->AddChannel(spec);
    }
    quellmar::RecordSpec record;
    record.sample_interval_s = 0.001;
    record.channels.assign(4, std::vector<float>(kSamples, 0.0f));
    for (LONG i = 0; i < kSamples; ++i) {
      const double phase = std::fmod(i * 0.001, 0.8) / 0.8;
      const double pulse = phase < 0.4 ? std::pow(std::sin(M_PI * phase / 0.4), 2.0) : 0.0;
      record.channels[kPressure][i] = static_cast<float>(5.0 + 60.0 * pulse);
      record.channels[kEcg][i] = phase < 0.02 ? 1.0f : 0.0f;
      record.channels[kDerived][i] = record.channels[kEcg][i] * 2.0f;
      record.channels[kOther][i] = 1.0f;
    }
    rec->AppendRecord(std::move(record));
    rec->SetChannelSources(kDerived, {kEcg});
    return rec;
  }

  Pressora::Doc* OpenSynthetic() { return Open(Synthetic()); }

  // The module's menu entries, in the order the host placed them.
  std::vector<MenuTree::Entry> ModuleEntries() {
    std::vector<MenuTree::Entry> out;
    for (auto& e : host_.menus().Entries())
      if (e.set->owner_class() == CVPDocGUID) out.push_back(e);
    return out;
  }
  // The module's menu item with sub-id `n`.
  MenuTree::Entry Item(WORD n) {
    for (auto& e : ModuleEntries())
      if (e.command->kind == quellmar::HostCommand::Kind::Item && e.command->id == Pressora::GetDocCommandId(n))
        return e;
    ADD_FAILURE() << "no menu item " << n;
    return {};
  }
  quellmar::CommandState State(WORD n) { return MenuTree::QueryState(Item(n)); }
  HRESULT Invoke(WORD n) { return MenuTree::Invoke(Item(n)); }

  // Sends a host-document notification ({3A7D80F0-...} | sub) with `data` to its observers.
  template <class T>
  void NotifyHost(WORD sub, const T& data) {
    recording_->Notify(Pressora::GetHostDocNotificationId(sub), &data);
  }

  // The module's cycle comments in the open recording.
  size_t CycleComments() const {
    size_t n = 0;
    for (auto& c : recording_->Comments())
      if (c.owner == Pressora::GetModuleCommentOwnerId()) ++n;
    return n;
  }
  // Marks a region {start, end} of record 0 as analysed without running an analysis.
  void FakeRegion(LONG startSample, LONG endSample) {
    BPSettings& s = doc_->Settings();
    s.regionStartSample = startSample;
    s.regionStartRecord = 0;
    s.regionEndSample = endSample;
    s.regionEndRecord = 0;
    s.regionValid = true;
  }
};

}  // namespace commandstest
