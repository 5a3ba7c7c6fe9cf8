// The document framework over a started host with the tests' stand-in document: the document
// class registers with the host and its commands; the host's menu routes commands and enable
// queries through the class to the active document's tables; documents are made per host
// document, registered, bound to the recording document, told of its notifications, and
// closed; messages the document does not take reach the host document.
#include <gtest/gtest.h>

#include "fakes.h"
#include "framework/services/host_services.h"
#include "recording/recording_document.h"
#include "standin_document.h"

namespace {

using eventstest::ChainHandler;
using eventstest::FakeEnabler;
using eventstest::FakeMessage;
using eventstest::Journal;
using eventstest::StandInDoc;
using eventstest::StandInDocClass;
using eventstest::WithHost;
using quellmar::MenuTree;

class DocumentTest : public WithHost {
 protected:
  void SetUp() override {
    WithHost::SetUp();
    Journal().clear();
    cls_ = eventstest::NewStandInDocClass();
    // The module registers its class objects; the host then has them set themselves up.
    ASSERT_EQ(GetClassRegistry()->RegisterClassObject(static_cast<ICustomDocClass*>(cls_)), S_OK);
    host_.workspace().SetupClasses();
  }

  MenuTree::Entry Command(const std::string& name) {
    auto found = host_.menus().Find(name);
    EXPECT_EQ(found.size(), 1u) << name;
    return found.empty() ? MenuTree::Entry{} : found.front();
  }
  // Opens a host document; the host announces it to the module document, whose table takes
  // the first update.
  StandInDoc* NewDocument() {
    std::wstring error;
    Journal().clear();
    EXPECT_EQ(host_.workspace().NewDocument(L"", &error), S_OK) << quellmar::Narrow(error);
    StandInDoc* doc = StandInDoc::Live().empty() ? nullptr : StandInDoc::Live().back();
    if (doc) {
      EXPECT_EQ(Journal(), (std::vector<std::string>{doc->name + " first update 0 0"}));
    }
    Journal().clear();
    return doc;
  }

  StandInDocClass* cls_ = nullptr;
};

TEST_F(DocumentTest, TheClassNamesItselfAndRegistersWithTheHost) {
  auto classes = host_.framework().Classes();
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes[0].name, L"Stand-in Document");
  EXPECT_EQ(classes[0].category, ZEL_CATEGORY_DOCUMENT_CLASS);
  EXPECT_EQ(classes[0].id, static_cast<LONG>(MsgIdClass<CVPDocGUID, 0>::Id()));
  classes.clear();
  ASSERT_EQ(host_.workspace().DocClassRecords().size(), 1u);
  EXPECT_NE(cls_->RegistrationObject(), nullptr);
  EXPECT_NE(cls_->DocTemplate(), nullptr);

  const GUID equalCategory = ZEL_CATEGORY_DOCUMENT_CLASS;
  EXPECT_EQ(cls_->IsCategory(&ZEL_CATEGORY_DOCUMENT_CLASS), S_OK);
  EXPECT_EQ(cls_->IsCategory(&equalCategory), S_OK);  // another pointer to an equal GUID
  EXPECT_EQ(cls_->IsCategory(&ZEL_CATEGORY_VIEW_CLASS), S_FALSE);
  EXPECT_EQ(cls_->IsCategory(nullptr), S_FALSE);
  BSTR name = SysAllocString(L"old");
  EXPECT_EQ(cls_->GetNameBstr(&name), S_OK);
  EXPECT_EQ(quellmar::TakeBstr(name), L"Stand-in Document");
  const GUID* id = nullptr;
  EXPECT_EQ(cls_->GetClassId(&id), S_OK);
  EXPECT_EQ(id, &CVPDocGUID);
  LONG kind = 0;
  EXPECT_EQ(cls_->GetKind(&kind), S_OK);
  EXPECT_EQ(kind, 1);

  // Its own faces, and the host registration's for the rest.
  for (const IID* iid : {&iid_of<IZELClassObject>::value, &iid_of<ICustomDocClass>::value,
                         &iid_of<IZELCommandHandler>::value, &iid_of<IMessageHandler>::value,
                         &iid_of<IObserver>::value}) {
    IUnknown* face = nullptr;
    EXPECT_EQ(cls_->QueryInterface(*iid, reinterpret_cast<void**>(&face)), S_OK);
    face->Release();
  }
  IZELDocTemplate* docTemplate = nullptr;
  EXPECT_EQ(cls_->QueryInterface(iid_of<IZELDocTemplate>::value, reinterpret_cast<void**>(&docTemplate)), S_OK);
  EXPECT_EQ(docTemplate, cls_->DocTemplate());
  docTemplate->Release();
}

TEST_F(DocumentTest, HostCommandsReachTheActiveDocumentsTableThroughTheClass) {
  auto analyze = Command("Analyze");
  auto openView = Command("Open View");
  auto unhandled = Command("Unhandled");
  EXPECT_EQ(analyze.command->id, eventstest::AnalyzeCommandId());

  // No document: the host's handler has nobody, and the class's own tables hold nothing.
  EXPECT_FALSE(MenuTree::QueryState(analyze).answered);
  EXPECT_EQ(MenuTree::Invoke(analyze), S_FALSE);

  StandInDoc* first = NewDocument();
  StandInDoc* second = NewDocument();
  ASSERT_NE(first, second);
  // An enabler entry answers; a command entry alone means enabled; neither: not answered.
  auto state = MenuTree::QueryState(analyze);
  EXPECT_TRUE(state.answered);
  EXPECT_TRUE(state.enabled);
  EXPECT_TRUE(state.checked);
  state = MenuTree::QueryState(openView);
  EXPECT_TRUE(state.answered);
  EXPECT_TRUE(state.enabled);
  EXPECT_FALSE(state.checked);
  EXPECT_FALSE(MenuTree::QueryState(unhandled).answered);

  // The active (last opened) document runs it; its message comes back to its own table.
  EXPECT_EQ(MenuTree::Invoke(analyze), S_OK);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"doc2 analyze", "doc2 analyze message"}));
  EXPECT_EQ(MenuTree::Invoke(unhandled), S_FALSE);

  second->analyzeEnabled = false;
  EXPECT_FALSE(MenuTree::QueryState(analyze).enabled);
  EXPECT_EQ(MenuTree::Invoke(analyze), E_ACCESSDENIED);
  EXPECT_EQ(Journal().size(), 2u);
}

TEST_F(DocumentTest, MessagesTheDocumentDoesNotTakeReachTheHostDocument) {
  StandInDoc* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(doc->RegistrationObject(), nullptr);
  // The document is bound to the host's recording document, also through its registration.
  auto documents = host_.workspace().Documents();
  ASSERT_EQ(documents.size(), 1u);
  quellmar::RecordingDocument* recording = documents[0].host_object.get();
  documents.clear();
  EXPECT_EQ(doc->GetKymarDocument(), static_cast<IKymarDocument*>(recording));
  EXPECT_EQ(doc->GetHostDocument(), static_cast<IZELHostDocument*>(recording));
  EXPECT_EQ(doc->GetHostObjectDocument(), static_cast<IZELHostDocument*>(recording));
  // The view-open message is in no table of the document: the host document takes it and
  // tries to open the view.
  EXPECT_EQ(MenuTree::Invoke(Command("Open View")), S_OK);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"doc1 open view"}));
  EXPECT_EQ(Printed("view not opened: no view class 0x7FFF0001"), 1u) << AllPrinted();

  // What the host document's own chain is offered shows what reached it.
  IMessageHandler* hostHandler = nullptr;
  ASSERT_EQ(doc->RegistrationObject()->QueryInterface(iid_of<IMessageHandler>::value,
                                                      reinterpret_cast<void**>(&hostHandler)),
            S_OK);
  auto* hostChain = new ChainHandler("host document");
  hostChain->AddRef();
  ASSERT_EQ(hostHandler->AddHandler(hostChain), S_OK);
  struct Case {
    DWORD id, flags;
    bool sentByDoc;
    HRESULT answer;
    std::vector<std::string> journal;
  };
  const Case cases[] = {
      {eventstest::AnalyzeMessageId(), 0, false, 1, {"doc1 analyze message"}},
      {eventstest::AnalyzeMessageId(), 0, true, 1, {"doc1 analyze message"}},
      // Its own message with the not-to-sender flag: rejected by the document, still offered
      // to the host document.
      {eventstest::AnalyzeMessageId(), ZEL_MSG_NOT_TO_SENDER, true, 0, {"host document"}},
      {0x80010005, 0, false, 0, {"host document"}},
  };
  for (const Case& c : cases) {
    Journal().clear();
    FakeMessage m(c.id, c.flags);
    if (c.sentByDoc) m.SetSender(doc->SenderId());
    EXPECT_EQ(doc->HandleMessage(&m, 0, 0), c.answer) << std::hex << c.id;
    EXPECT_EQ(Journal(), c.journal) << std::hex << c.id;
  }
  hostHandler->RemoveHandler(hostChain);
  hostHandler->Release();
  EXPECT_EQ(hostChain->refs, 1);
  hostChain->Release();
}

TEST_F(DocumentTest, ADocumentKeepsItsNameAndValuesAndClosesWithTheHost) {
  StandInDoc* doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  // A name from the host is copied; one of the module's own strings is shared.
  auto hostName = quellmar::HostString(L"Host name");
  EXPECT_EQ(doc->SetName(hostName.get()), S_OK);
  EXPECT_EQ(doc->Name().c_str(), std::wstring(L"Host name"));
  EXPECT_NE(static_cast<void*>(doc->Name().Rep()), static_cast<void*>(hostName.get()));
  ORV::String own(L"Module name");
  EXPECT_EQ(doc->SetName(own.Rep()), S_OK);
  EXPECT_EQ(doc->Name().Rep(), own.Rep());
  IORVString* name = nullptr;
  EXPECT_EQ(doc->GetName(&name), S_OK);
  EXPECT_EQ(name, own.Rep());
  ReleaseStringRep(name);

  DWORD value = 1;
  EXPECT_EQ(doc->GetUserValue(&value), S_OK);
  EXPECT_EQ(value, 0u);
  doc->SetUserValue(77);
  doc->GetUserValue(&value);
  EXPECT_EQ(value, 77u);
  SHORT state = 0;
  doc->GetState(&state);
  EXPECT_EQ(state, -1);
  BSTR title = SysAllocString(L"stale");
  EXPECT_EQ(doc->GetTitle(&title), S_OK);
  EXPECT_EQ(title, nullptr);  // an empty title is a null BSTR
  IUnknown* extra = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(doc->GetExtra(&extra), E_NOTIMPL);
  EXPECT_EQ(extra, nullptr);
  IUnknown* refused = nullptr;
  EXPECT_EQ(doc->QueryInterface(IID_ZELRefusedDocumentFace, reinterpret_cast<void**>(&refused)), E_NOINTERFACE);

  // A handler chained to the document is let go when the host closes it; then the document
  // goes with the host's last reference.
  auto* chained = new ChainHandler("chained");
  chained->AddRef();
  ASSERT_EQ(doc->AddHandler(chained), S_OK);
  EXPECT_EQ(chained->refs, 2);
  host_.workspace().CloseAll();
  EXPECT_EQ(chained->refs, 1);
  EXPECT_EQ(chained->RegisteredTarget(), nullptr);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"doc1 destroyed"}));
  EXPECT_TRUE(StandInDoc::Live().empty());
  chained->Release();
}

// The class with a table of its own, to show that the host's handler comes first.
class TableClass final : public StandInDocClass {
  ZEL_DECLARE_EVENT_TABLE(TableClass, StandInDocClass)
  using StandInDocClass::StandInDocClass;
  void OnAnalyze() { Journal().push_back("class analyze"); }
};

ZEL_EVENT_TABLE(TableClass){
    ZELEventTableHeader(),
    ZELEvents<TableClass>::Command<&TableClass::OnAnalyze>(&eventstest::AnalyzeCommandId),
    ZELEventTableEnd(),
};

TEST_F(DocumentTest, TheClassAsksTheHostsCommandHandlerFirst) {
  auto* cls = new TableClass(L"Table Class", &CVPDocGUID, &ZEL_CATEGORY_DOCUMENT_CLASS, 0x7FFE0000, 1, 0);
  cls->AddRef();
  const DWORD id = eventstest::AnalyzeCommandId();
  // No document of this class: the host's handler answers 1, the class's own table runs.
  EXPECT_EQ(cls->HandleCommand(id), 0);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"class analyze"}));
  FakeEnabler enabler;
  EXPECT_EQ(cls->HandleEnable(id, &enabler), 0);
  EXPECT_EQ(enabler.calls, (std::vector<std::string>{"enabled 65535"}));
  EXPECT_EQ(cls->HandleCommandEvent(id, ZEL_EVENT_COMMAND_EVENT, 0, 0), 1);

  // With a document of the class the host takes the command to it, and the class's own
  // handler is not asked.
  ASSERT_EQ(GetClassRegistry()->RegisterClassObject(static_cast<ICustomDocClass*>(cls)), S_OK);
  std::wstring error;
  ASSERT_EQ(host_.workspace().NewDocument(L"Table Class", &error), S_OK);
  Journal().clear();
  EXPECT_EQ(cls->HandleCommand(id), 0);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"doc1 analyze", "doc1 analyze message"}));
  cls->Release();
}

// A module document whose own construction fails after the framework document was built.
class FailingDoc final : public KymarChildDocument {
 public:
  FailingDoc(WORD reserved, IUnknown* hostObject, ICustomDocClass* docClass, DWORD flags)
      : KymarChildDocument(reserved, hostObject, docClass, flags) {
    throw XORV(ORV::XORV_E_BADSTRINGRECORD);
  }
};

TEST_F(DocumentTest, ADocumentThatFailsToBuildIsNotLeftWithTheHost) {
  auto* cls = new ZELDocumentClass<FailingDoc>(L"Failing", &CVPDocGUID, &ZEL_CATEGORY_DOCUMENT_CLASS, 0x7FFD0000, 1, 0);
  cls->AddRef();
  ASSERT_EQ(GetClassRegistry()->RegisterClassObject(static_cast<ICustomDocClass*>(cls)), S_OK);
  std::wstring error;
  EXPECT_EQ(host_.workspace().NewDocument(L"Failing", &error), ORV::XORV_E_BADSTRINGRECORD);
  EXPECT_TRUE(host_.workspace().Documents().empty());
  // The host's shutdown would touch a document left registered: the audit and the address
  // checks of this build see to it at the end of the test.
  cls->Release();
}

TEST_F(DocumentTest, ADocumentBindsToTheRecordingDocumentAndHearsItsNotifications) {
  auto recording = quellmar::RecordingDocument::Create(&host_.framework(), L"Recording");
  quellmar::ChannelSpec channel;
  channel.title = L"Pressure";
  channel.unit = L"mmHg";
  recording->AddChannel(channel);
  quellmar::RecordSpec record;
  record.channels = {{1.0f, 2.0f, 3.0f}};
  recording->AppendRecord(record);
  IKymarDocument* kymar = static_cast<IKymarDocument*>(recording.get());

  ICustomDocument2* face = nullptr;
  ASSERT_EQ(cls_->CreateDocument(0, kymar, 0x40000000, &face), S_OK);
  ASSERT_EQ(StandInDoc::Live().size(), 1u);
  StandInDoc* doc = StandInDoc::Live().back();
  EXPECT_EQ(doc->GetKymarDocument(), kymar);
  EXPECT_EQ(doc->GetDataDocument(), static_cast<IKymarDataDocument*>(recording.get()));
  EXPECT_EQ(doc->GetRecordData(), static_cast<IKymarRecordData*>(recording.get()));
  EXPECT_EQ(doc->GetSelectionObject(), static_cast<IKymarSelection*>(recording.get()));
  EXPECT_EQ(doc->GetSelection(), static_cast<IKymarSelection*>(recording.get()));
  EXPECT_EQ(doc->GetViewPosition(), static_cast<IKymarViewPosition*>(recording.get()));
  EXPECT_EQ(doc->GetChildDataStore(), static_cast<IKymarChildDataStore*>(recording.get()));
  EXPECT_EQ(doc->GetSettingsStore(), static_cast<IKymarSettingsStore*>(recording.get()));
  EXPECT_NE(doc->GetRecordObject(), nullptr);
  EXPECT_EQ(doc->GetSamplingObject(), nullptr);  // no acquisition device
  EXPECT_EQ(doc->GetHostObjectDocument(), static_cast<IZELHostDocument*>(recording.get()));
  DWORD flags = 0;
  face->GetCreationFlags(&flags);
  EXPECT_EQ(flags, 0x40000000u);
  IUnknown* dataObject = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(face->GetDataObject(&dataObject), E_NOINTERFACE);
  EXPECT_EQ(dataObject, nullptr);
  void* looked = reinterpret_cast<void*>(1);
  EXPECT_EQ(doc->LookupInterface(0, 2, &looked), 1);
  EXPECT_EQ(looked, nullptr);

  // The analysis manager of the host document.
  IAnalysisManager* manager = nullptr;
  EXPECT_EQ(GetAnalysisManager(doc->GetHostObjectDocument(), &manager), S_OK);
  EXPECT_EQ(manager, static_cast<IAnalysisManager*>(recording.get()));
  manager->Release();
  EXPECT_EQ(GetAnalysisManager(nullptr, &manager), E_POINTER);
  EXPECT_EQ(manager, nullptr);

  // Notifications: the recording subscribes the document, which subscribes its observer
  // entries, and then announces the first update.
  EXPECT_EQ(recording->Announce(face), S_OK);
  recording->RequestClear(9);
  recording->RequestReanalyse(9);  // no entry for it
  EXPECT_EQ(Journal(), (std::vector<std::string>{"doc1 first update 0 0", "doc1 clear request 9"}));

  // Closing lets go of the recording document and of what it handed out.
  EXPECT_EQ(face->Close(), S_OK);
  EXPECT_EQ(doc->GetKymarDocument(), nullptr);
  EXPECT_EQ(doc->GetDataDocument(), nullptr);
  EXPECT_EQ(doc->GetSelection(), nullptr);
  recording->Close();
  face->Release();
}

}  // namespace
