// Named messages through the host to a module document: the host finds the message class by
// name, has it create the message from automation arguments, and delivers the message to the
// open document, whose table routes it by id to its handler; quellmar's "message NAME" command
// does the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/document/document.h"
#include "framework/document/document_class.h"
#include "framework/messages/message_ids.h"
#include "messages_support.h"
#include "report.h"

namespace {

std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

// A module document whose table takes the three named messages.
class NamedMessageDoc : public KymarChildDocument {
  ZEL_DECLARE_EVENT_TABLE(NamedMessageDoc, KymarChildDocument)

  NamedMessageDoc(WORD reserved, IUnknown* hostObject, ICustomDocClass* docClass, DWORD flags)
      : KymarChildDocument(reserved, hostObject, docClass, flags) {}

  HRESULT OnAnalyzeMsg() { return Note("analyze"); }
  HRESULT OnClearAnalysisMsg() { return Note("clear analysis"); }
  HRESULT OnCopyToTabulon() { return Note("copy to Tabulon"); }

 private:
  HRESULT Note(const char* what) {
    Journal().push_back(what);
    return S_OK;
  }
};

using E = ZELEvents<NamedMessageDoc>;

ZEL_EVENT_TABLE(NamedMessageDoc){
    ZELEventTableHeader(),
    E::Message<&NamedMessageDoc::OnCopyToTabulon>(&GetCopyToTabulonMsgId),
    E::Message<&NamedMessageDoc::OnClearAnalysisMsg>(&GetClearAnalysisMsgId),
    E::Message<&NamedMessageDoc::OnAnalyzeMsg>(&GetAnalyzeMsgId),
    ZELEventTableEnd(),
};

class NamedMessagesToADocument : public messagestest::WithHost {
 protected:
  void SetUp() override {
    WithHost::SetUp();
    Journal().clear();
    auto* cls = new ZELDocumentClass<NamedMessageDoc>(L"Named Message Document", &CVPDocGUID,
                                                      &ZEL_CATEGORY_DOCUMENT_CLASS,
                                                      static_cast<LONG>(MsgIdClass<CVPDocGUID, 0>::Id()), 1, 0);
    ASSERT_EQ(GetClassRegistry()->RegisterClassObject(static_cast<ICustomDocClass*>(cls)), S_OK);
    RegisterMessageClasses();
    host_.workspace().SetupClasses();
  }
  std::string AllPrinted() const {
    std::string all;
    for (auto& l : lines_) all += l + "\n";
    return all;
  }
};

TEST_F(NamedMessagesToADocument, EachMessageReachesItsHandlerByName) {
  std::wstring error;
  ASSERT_EQ(host_.workspace().NewDocument(L"", &error), S_OK) << quellmar::Narrow(error);
  struct Case {
    const wchar_t* name;
    const wchar_t* argument;  // the automation argument, or none
    const char* handler;
  } cases[] = {
      {L"BP_Analyze", nullptr, "analyze"},
      {L"BP_ClearAnalysis", nullptr, "clear analysis"},
      {L"BP_TableView_CopyToTabulon", nullptr, "copy to Tabulon"},
      // An argument names the target id; the message still goes to the document.
      {L"BP_ClearAnalysis", L"BP_Analyze", "clear analysis"},
      {L"BP_TableView_CopyToTabulon", L"no such name", "copy to Tabulon"},
  };
  for (const Case& c : cases) {
    Journal().clear();
    const std::wstring argument = c.argument ? c.argument : L"";
    EXPECT_EQ(host_.SendNamedMessage(c.name, c.argument ? &argument : nullptr, &error), S_OK)
        << quellmar::Narrow(c.name) << ": " << quellmar::Narrow(error);
    EXPECT_EQ(Journal(), std::vector<std::string>{c.handler}) << quellmar::Narrow(c.name);
  }
}

TEST_F(NamedMessagesToADocument, QuellmarSendsAnalyzeByName) {
  // The command opens a document of the module's class when none is open.
  EXPECT_TRUE(quellmar::RunMessage(host_, "BP_Analyze")) << AllPrinted();
  EXPECT_EQ(Journal(), std::vector<std::string>{"analyze"});
  EXPECT_EQ(host_.workspace().Documents().size(), 1u);
  const std::string line = "message BP_Analyze (" + quellmar::HexId(GetAnalyzeMsgId()) + "): handled";
  EXPECT_NE(AllPrinted().find(line), std::string::npos) << AllPrinted();

  // The listing shows each message with the script call that sends it.
  quellmar::PrintList(host_);
  EXPECT_NE(AllPrinted().find("    script: Document.SendMessage \"BP_TableView_CopyToTabulon\""), std::string::npos)
      << AllPrinted();
}

}  // namespace
