/*
 * Gives tests a document whose commands, notifications and messages leave lines in a shared
 * journal, so a test can read back what was routed where. The menu and the event table build their
 * command ids from the same class GUID and sub-ids, which is how a menu item meets its handler. A
 * command handler writes its line first and then sends a message of its own; the table also has an
 * entry for the analyze message.
 */
#include "standin_document.h"

#include <algorithm>

#include "framework/services/host_wrappers.h"
#include "quellmar/docstore.h"

namespace eventstest {

DWORD AnalyzeCommandId() { return MsgIdClass<CVPDocGUID, kAnalyzeSub>::Id(); }
DWORD OpenViewCommandId() { return MsgIdClass<CVPDocGUID, kOpenViewSub>::Id(); }
DWORD UnhandledCommandId() { return MsgIdClass<CVPDocGUID, kUnhandledSub>::Id(); }
DWORD AnalyzeMessageId() { return MsgIdClass<CVPDocGUID, kAnalyzeMessageSub>::Id(); }
DWORD ClearRequestId() { return MsgIdClass<KYMAR_ANALYSIS_MANAGER_GUID, KYMAR_NOTIFY_CLEAR_REQUEST>::Id(); }

using E = ZELEvents<StandInDoc>;

ZEL_EVENT_TABLE(StandInDoc){
    ZELEventTableHeader(),
    E::Observer<&StandInDoc::OnFirstUpdate>(&ZELConstId<KYMAR_NOTIFY_FIRST_UPDATE>),
    E::Observer<&StandInDoc::OnClearRequest>(&ClearRequestId),
    E::Command<&StandInDoc::OnAnalyze>(&AnalyzeCommandId),
    E::Enabler<&StandInDoc::UpdateAnalyze>(&AnalyzeCommandId),
    E::Command<&StandInDoc::OnOpenView>(&OpenViewCommandId),
    E::Message<&StandInDoc::OnAnalyzeMessage>(&AnalyzeMessageId),
    ZELEventTableEnd(),
};

// The list is built on the first call, so it exists before the first constructor adds to it. It
// holds bare pointers and owns none of the documents.
std::vector<StandInDoc*>& StandInDoc::Live() {
  static std::vector<StandInDoc*> live;
  return live;
}

// The number is the count of living documents plus one, taken before this one joins: with two
// alive the next is doc3, and numbers come round again after documents go.
StandInDoc::StandInDoc(WORD reserved, IUnknown* hostObject, ICustomDocClass* docClass, DWORD flags)
    : KymarChildDocument(reserved, hostObject, docClass, flags), name("doc" + std::to_string(Live().size() + 1)) {
  Live().push_back(this);
}

StandInDoc::~StandInDoc() {
  Journal().push_back(name + " destroyed");
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void StandInDoc::OnAnalyze() {
  Journal().push_back(name + " analyze");
  SendMessageFromDescriptor(ZELMessageDescriptor{AnalyzeMessageId(), 0});
}

// The check mark is set whatever analyzeEnabled says.
void StandInDoc::UpdateAnalyze(ZELCommandEnabler& enabler) {
  enabler.Enable(analyzeEnabled);
  enabler.SetCheck(1);
}

void StandInDoc::OnOpenView() {
  Journal().push_back(name + " open view");
  const ZELPayloadDescriptor<DWORD[2]> open{ZEL_MSG_OPEN_VIEW, 0, {ZEL_OPEN_VIEW_PAYLOAD_KIND, kMissingViewClass}};
  SendMessageFromDescriptor(open);
}

void StandInDoc::OnFirstUpdate(LONGLONG first, LONGLONG second) {
  Journal().push_back(name + " first update " + std::to_string(first) + " " + std::to_string(second));
}

void StandInDoc::OnClearRequest(LONG value) { Journal().push_back(name + " clear request " + std::to_string(value)); }

HRESULT StandInDoc::OnAnalyzeMessage() {
  Journal().push_back(name + " analyze message");
  return S_OK;
}

HRESULT StandInDocClass::RegisterCommands(IZELCommandHandler* handler, IUnknown* hostObject) noexcept {
  struct Item {
    WORD sub;
    const WCHAR* path;
  };
  const Item items[] = {
      {kAnalyzeSub, L"Stand-in|Analyze"},
      {kOpenViewSub, L"Stand-in|Open View"},
      {kUnhandledSub, L"Stand-in|Unhandled"},
  };
  try {
    Commands() = RegisterCommandSet(CVPDocGUID, handler, hostObject);
    for (const Item& item : items) {
      ORV::COMPtr<IZELCommand> command;
      // An item whose command cannot be created is left out and the others still go in, with S_OK
      // as the answer.
      if (SUCCEEDED(CreateCommandWithIdF(command, item.sub, nullptr, 0, ORV::String(item.path))) && command)
        Commands().Add(command.Get());
    }
  } catch (...) {
    // The method is noexcept, so an exception that got out would end the process; it becomes a
    // code here.
    return E_FAIL;
  }
  return S_OK;
}

StandInDocClass* NewStandInDocClass() {
  return new StandInDocClass(L"Stand-in Document", &CVPDocGUID, &ZEL_CATEGORY_DOCUMENT_CLASS,
                             static_cast<LONG>(MsgIdClass<CVPDocGUID, 0>::Id()), 1, 0);
}

}  // namespace eventstest
