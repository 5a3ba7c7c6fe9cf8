/*
 * Plays the receiving end of script writing for tests and answers with simple, predictable text.
 * The sink hands out builders for calls, arrays and assignments; they note their calls in the
 * sink's own journal and compose text from what they were given. When a writer passes that text on
 * to AppendScript, a test can follow a value from builder to script. The builders hold the journal
 * by reference, so the sink must outlive them.
 */
#pragma once
// A script sink that writes every call made on it and on its builders to a journal, in order,
// and answers with what the test sets. Builders are counted objects; `LiveBuilders` tells
// whether the writer released every builder it was given.
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "comutil.h"
#include "quellmar/script.h"

namespace messagestest {

// Prints the bit pattern in upper case without a prefix: 26 gives 1A and -1 gives FFFFFFFF. A
// 32-bit LONG needs at most eight digits, so 16 characters leave room for the terminator.
inline std::wstring Hex(LONG v) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%X", static_cast<unsigned>(v));
  return text;
}

// Reference counting shared by the builder kinds. An object starts with one reference, which
// belongs to whoever receives it, and the last Release deletes it. The counts are plain integers,
// so builders belong on a single thread.
template <class I>
class Counted : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Besides IUnknown, just the one builder interface is answered; for other ids the out pointer
    // stays null and no reference is added.
    if (iid != IID_IUnknown && iid != iid_of<I>::value) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<I*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    // The new count goes into a local because refs_ no longer exists once the object has deleted
    // itself.
    const LONG left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  // Every instantiation of the template has its own static counter, so the builder kinds are
  // counted apart.
  static int& Live() {
    static int live = 0;
    return live;
  }

 protected:
  Counted() { ++Live(); }
  // Virtual, so that deleting through this base also destroys the derived builder's strings;
  // protected, so that outside code has to go through Release.
  virtual ~Counted() { --Live(); }

 private:
  LONG refs_ = 1;
};

class RecordingSink;

class RecordingCall final : public Counted<IZELCallBuilder> {
 public:
  explicit RecordingCall(std::vector<std::wstring>& journal) : journal_(journal) {}
  HRESULT STDMETHODCALLTYPE Reserved_03() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginCall(IORVString* receiver, IORVString* message) noexcept override {
    journal_.push_back(L"BeginCall " + quellmar::ReadString(receiver) + L" " + quellmar::ReadString(message));
    // Assigning starts the text afresh and drops arguments of an earlier call, even when
    // beginAnswer is a failure. Receiver Doc, message Run and an argument a with value 1 end up as
    // "Doc.Run a=1".
    text_ = quellmar::ReadString(receiver) + L"." + quellmar::ReadString(message);
    return beginAnswer;
  }
  HRESULT STDMETHODCALLTYPE AddArgument(IORVString* name, IORVString* value, LONG type) noexcept override {
    // The type is visible in the journal alone; the composed text leaves it out.
    journal_.push_back(L"AddArgument [" + quellmar::ReadString(name) + L"] [" + quellmar::ReadString(value) +
                       L"] " + std::to_wstring(type));
    text_ += L" " + quellmar::ReadString(name) + L"=" + quellmar::ReadString(value);
    return S_OK;
  }
  // The newline is added to the returned text and not to text_, so asking twice gives the same
  // line twice.
  HRESULT STDMETHODCALLTYPE GetCallText(IORVString** text) noexcept override {
    journal_.push_back(L"GetCallText");
    *text = quellmar::NewHostString(text_ + L"\n");
    return S_OK;
  }
  HRESULT beginAnswer = S_OK;

 private:
  std::vector<std::wstring>& journal_;
  std::wstring text_;
};

class RecordingArray final : public Counted<IZELArrayBuilder> {
 public:
  explicit RecordingArray(std::vector<std::wstring>& journal) : journal_(journal) {}
  HRESULT STDMETHODCALLTYPE SetArrayName(IORVString* name) noexcept override {
    name_ = quellmar::ReadString(name);
    journal_.push_back(L"SetArrayName [" + name_ + L"]");
    return S_OK;
  }
  // The element's content goes to the journal, while the definition text carries just the count.
  // Two elements under the name v give "def v(2)" and a newline, and the value text "arr_v"
  // without one.
  HRESULT STDMETHODCALLTYPE AddElement(IORVString* element) noexcept override {
    journal_.push_back(L"AddElement [" + quellmar::ReadString(element) + L"]");
    ++count_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDefinitionText(IORVString** text) noexcept override {
    journal_.push_back(L"GetDefinitionText");
    *text = quellmar::NewHostString(L"def " + name_ + L"(" + std::to_wstring(count_) + L")\n");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueText(IORVString** text) noexcept override {
    journal_.push_back(L"GetValueText");
    *text = quellmar::NewHostString(L"arr_" + name_);
    return S_OK;
  }

 private:
  std::vector<std::wstring>& journal_;
  std::wstring name_;
  int count_ = 0;
};

class RecordingAssignment final : public Counted<IZELAssignmentBuilder> {
 public:
  explicit RecordingAssignment(std::vector<std::wstring>& journal) : journal_(journal) {}
  HRESULT STDMETHODCALLTYPE SetVariable(LONG, IORVString* name) noexcept override {
    variable_ = quellmar::ReadString(name);
    journal_.push_back(L"SetVariable [" + variable_ + L"]");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  // Keeps the last value set, as SetVariable does for the name, so x and 5 become "let x=5" and a
  // newline. The unnamed index is ignored here and in the other methods.
  HRESULT STDMETHODCALLTYPE SetValue(LONG, IORVString* value, LONG type) noexcept override {
    value_ = quellmar::ReadString(value);
    journal_.push_back(L"SetValue [" + value_ + L"] " + std::to_wstring(type));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAssignmentText(LONG, IORVString** text) noexcept override {
    journal_.push_back(L"GetAssignmentText");
    *text = quellmar::NewHostString(L"let " + variable_ + L"=" + value_ + L"\n");
    return S_OK;
  }

 private:
  std::vector<std::wstring>& journal_;
  std::wstring variable_, value_;
};

// Lives on the test's stack; its own count is not used to free it.
class RecordingSink final : public IScriptSink {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IScriptSink>::value) return E_NOINTERFACE;
    *out = static_cast<IScriptSink*>(this);
    return S_OK;
  }
  // Fixed non-zero answers: there is no count to run down, so a caller's Release can never end the
  // sink.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE AppendScript(LPCWSTR text, LONG flags) noexcept override {
    // The text must not be null, since it is joined as a C string. It is noted before the answer
    // is given, so a refused script still shows in the journal.
    journal.push_back(L"Script " + Hex(flags) + L" [" + text + L"]");
    return scriptAnswer;
  }
  HRESULT STDMETHODCALLTYPE AppendHelp(LPCWSTR text, LONG flags) noexcept override {
    journal.push_back(L"Help " + Hex(flags) + L" [" + text + L"]");
    // A second copy without the flags, so a test can compare the help texts without picking them
    // out of the journal.
    help.emplace_back(text);
    return helpAnswer;
  }
  HRESULT STDMETHODCALLTYPE NewCallBuilder(LONG, IZELCallBuilder** out) noexcept override {
    journal.push_back(L"NewCallBuilder");
    *out = nullptr;
    // The request is already in the journal when it is refused. With callBuilders at 2, two
    // requests succeed and the third gets null and E_NOTIMPL.
    if (callBuilders <= 0) return E_NOTIMPL;
    --callBuilders;
    auto* call = new RecordingCall(journal);
    // Copied when the builder is made, so changing the sink's beginAnswer later does not affect
    // builders already handed out.
    call->beginAnswer = beginAnswer;
    *out = call;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NewArrayBuilder(LONG, IZELArrayBuilder** out) noexcept override {
    // Unlike call builders, arrays and assignments are switched on or off as a whole and not
    // counted down.
    journal.push_back(L"NewArrayBuilder");
    *out = arrays ? new RecordingArray(journal) : nullptr;
    return arrays ? S_OK : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE NewAssignmentBuilder(LONG, IZELAssignmentBuilder** out) noexcept override {
    journal.push_back(L"NewAssignmentBuilder");
    *out = assignments ? new RecordingAssignment(journal) : nullptr;
    return assignments ? S_OK : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetReceiverName(LONG, IORVString** name) noexcept override {
    journal.push_back(L"GetReceiverName");
    *name = quellmar::NewHostString(receiver);
    // The name is handed out even when receiverAnswer is a failure, so the caller has a string in
    // both cases.
    return receiverAnswer;
  }
  // The reserved slots refuse and leave no journal entry.
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_06() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_07() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_08() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_09() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_11() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_12() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_13() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_14() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_15() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_16() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_17() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_18() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_19() noexcept override { return E_NOTIMPL; }

  // Builders alive now (of every kind).
  static int LiveBuilders() {
    return Counted<IZELCallBuilder>::Live() + Counted<IZELArrayBuilder>::Live() +
           Counted<IZELAssignmentBuilder>::Live();
  }

  std::vector<std::wstring> journal;
  std::vector<std::wstring> help;
  std::wstring receiver = L"Doc";
  int callBuilders = 1000;  // how many call builders the sink still gives
  bool arrays = true, assignments = true;
  // Tests set these before the call they are meant to influence; a failure here changes the result
  // code but not what is recorded.
  HRESULT scriptAnswer = S_OK, helpAnswer = S_OK, receiverAnswer = S_OK, beginAnswer = S_OK;
};

}  // namespace messagestest
