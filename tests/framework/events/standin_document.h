#pragma once
// A stand-in of the module document for the framework's document machinery: a
// KymarChildDocument with a small event table whose handlers write to the journal, and a
// document class that registers the stand-in's own menu in place of the module's.
#include <string>
#include <vector>

#include "events_support.h"
#include "framework/document/document.h"
#include "framework/document/document_class.h"
#include "framework/entry/module_ids.h"
#include "framework/services/msgid.h"

namespace eventstest {

// Command sub-ids of the stand-in's menu.
constexpr WORD kAnalyzeSub = 11;    // command and enabler; sends the analyze message
constexpr WORD kOpenViewSub = 4;    // command only: sends the view-open message
constexpr WORD kUnhandledSub = 12;  // in the menu, but no entry in the table
// The analyze message's sub-id (the id of the module class GUID << 16 | 2).
constexpr WORD kAnalyzeMessageSub = 2;
// A view class id no view class has.
constexpr DWORD kMissingViewClass = 0x7FFF0001;

DWORD AnalyzeCommandId();
DWORD OpenViewCommandId();
DWORD UnhandledCommandId();
DWORD AnalyzeMessageId();
DWORD ClearRequestId();

class StandInDoc : public KymarChildDocument {
  ZEL_DECLARE_EVENT_TABLE(StandInDoc, KymarChildDocument)

  StandInDoc(WORD reserved, IUnknown* hostObject, ICustomDocClass* docClass, DWORD flags);
  ~StandInDoc() override;

  // The documents alive now, oldest first.
  static std::vector<StandInDoc*>& Live();

  bool analyzeEnabled = true;
  std::string name;  // in the journal

  void OnAnalyze();
  void UpdateAnalyze(ZELCommandEnabler& enabler);
  void OnOpenView();
  void OnFirstUpdate(LONGLONG first, LONGLONG second);
  void OnClearRequest(LONG value);
  HRESULT OnAnalyzeMessage();
};

// The stand-in's document class, registered with the host's class registry: the framework's
// document class over StandInDoc, with the stand-in's menu (Analyze, Open View, Unhandled under
// "Stand-in") in its command set.
class StandInDocClass : public ZELDocumentClass<StandInDoc> {
 public:
  using ZELDocumentClass<StandInDoc>::ZELDocumentClass;
  HRESULT STDMETHODCALLTYPE RegisterCommands(IZELCommandHandler* handler, IUnknown* hostObject) noexcept override;
};
StandInDocClass* NewStandInDocClass();

}  // namespace eventstest
