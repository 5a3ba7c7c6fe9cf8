/*
 * Collects script and help text from callers and gives them builders that turn names and values
 * into lines of script. A caller asks the sink for a builder, feeds it the pieces, takes the
 * finished text as a new host string and hands it back through AppendScript. A builder has no link
 * to the sink, so nothing reaches the script before that last step. Values that come with a type
 * code go through ScriptSink::FormatValue, which decides on quoting.
 */
#include "scriptsink.h"

namespace quellmar {

namespace {

// The call is one growing string, so the order of calls is the order of the text: BeginCall, then
// AddArgument once per argument, then GetCallText. Receiver Document, message Say and a numeric
// argument Count of 3 give Document.SendMessage "Say", Count:=3 and a newline.
class CallBuilder final : public IZELCallBuilder, public Tracked {
 public:
  CallBuilder() : Tracked("CallBuilder") {}
  QM_IUNKNOWN_METHODS
  QM_RESERVED(03)
  HRESULT STDMETHODCALLTYPE BeginCall(IORVString* receiver, IORVString* message) noexcept override {
    return Guarded([&]() -> HRESULT {
      // Assigns rather than appends, so a second BeginCall drops the earlier call with its
      // arguments. The message name is quoted, while the receiver goes in as a bare name.
      text_ = ReadString(receiver) + L".SendMessage " + ScriptSink::FormatValue(ReadString(message), ZEL_SCRIPT_STRING);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE AddArgument(IORVString* name, IORVString* value, LONG type) noexcept override {
    return Guarded([&]() -> HRESULT {
      std::wstring n = ReadString(name);
      text_ += L", ";
      // An argument without a name is passed by position, as the value alone.
      if (!n.empty()) text_ += n + L":=";
      text_ += ScriptSink::FormatValue(ReadString(value), type);
      return S_OK;
    });
  }
  // The newline goes on the returned copy only, so the text can be fetched again or extended with
  // further arguments.
  HRESULT STDMETHODCALLTYPE GetCallText(IORVString** text) noexcept override {
    return Guarded([&]() -> HRESULT {
      if (!text) return E_POINTER;
      *text = NewHostString(text_ + L"\n");
      return S_OK;
    });
  }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELCallBuilder>::value) return static_cast<IZELCallBuilder*>(this);
    return nullptr;
  }
  std::wstring text_;
};

class ArrayBuilder final : public IZELArrayBuilder, public Tracked {
 public:
  ArrayBuilder() : Tracked("ArrayBuilder") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE SetArrayName(IORVString* name) noexcept override {
    return Guarded([&]() -> HRESULT {
      name_ = ReadString(name);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE AddElement(IORVString* element) noexcept override {
    return Guarded([&]() -> HRESULT {
      // Elements carry no type code and bypass FormatValue, so a string element must already have
      // its quotes.
      elements_.push_back(ReadString(element));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetDefinitionText(IORVString** text) noexcept override {
    return Guarded([&]() -> HRESULT {
      if (!text) return E_POINTER;
      // The declaration holds the last index, not the count: three elements of A give Dim A(2),
      // then A(0) to A(2). The size is made signed before the subtraction, so zero elements give
      // -1 and not a wrapped unsigned number.
      std::wstring t = L"Dim " + name_ + L"(" + std::to_wstring(static_cast<long>(elements_.size()) - 1) + L")\n";
      for (size_t i = 0; i < elements_.size(); ++i)
        t += name_ + L"(" + std::to_wstring(i) + L") = " + elements_[i] + L"\n";
      *text = NewHostString(t);
      return S_OK;
    });
  }
  // Has no newline because the name stands inside another line, such as a call argument. Passing
  // it on as ZEL_SCRIPT_STRING would quote it and turn the reference into a literal.
  HRESULT STDMETHODCALLTYPE GetValueText(IORVString** text) noexcept override {
    return Guarded([&]() -> HRESULT {
      if (!text) return E_POINTER;
      *text = NewHostString(name_);
      return S_OK;
    });
  }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELArrayBuilder>::value) return static_cast<IZELArrayBuilder*>(this);
    return nullptr;
  }
  std::wstring name_;
  std::vector<std::wstring> elements_;
};

class AssignmentBuilder final : public IZELAssignmentBuilder, public Tracked {
 public:
  AssignmentBuilder() : Tracked("AssignmentBuilder") {}
  QM_IUNKNOWN_METHODS
  QM_RESERVED(04)
  HRESULT STDMETHODCALLTYPE SetVariable(LONG, IORVString* name) noexcept override {
    return Guarded([&]() -> HRESULT {
      variable_ = ReadString(name);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE SetValue(LONG, IORVString* value, LONG type) noexcept override {
    return Guarded([&]() -> HRESULT {
      // Formatted while the type code is at hand, so only finished text is kept. SetVariable and
      // SetValue may come in either order, and a repeated call replaces the earlier value.
      value_ = ScriptSink::FormatValue(ReadString(value), type);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetAssignmentText(LONG, IORVString** text) noexcept override {
    return Guarded([&]() -> HRESULT {
      if (!text) return E_POINTER;
      *text = NewHostString(variable_ + L" = " + value_ + L"\n");
      return S_OK;
    });
  }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELAssignmentBuilder>::value)
      return static_cast<IZELAssignmentBuilder*>(this);
    return nullptr;
  }
  std::wstring variable_, value_;
};

}  // namespace

ScriptSink::ScriptSink(std::wstring receiver) : Tracked("ScriptSink"), receiver_(std::move(receiver)) {}

std::wstring ScriptSink::FormatValue(const std::wstring& value, LONG type) {
  switch (type) {
    case ZEL_SCRIPT_STRING: {
      // Doubling an inner quote keeps it from ending the literal: say "hi" becomes "say ""hi""".
      // An empty value gives just the two outer quotes.
      std::wstring q = L"\"";
      for (wchar_t c : value) {
        if (c == L'"') q += L'"';
        q += c;
      }
      return q + L"\"";
    }
    case ZEL_SCRIPT_BOOL: {
      // Only these exact spellings count as true; other text, such as 2 or an empty value, is
      // written as False.
      bool on = value == L"1" || value == L"-1" || value == L"true" || value == L"True" || value == L"TRUE";
      return on ? L"True" : L"False";
    }
    default:
      return value;
  }
}

HRESULT ScriptSink::AppendScript(LPCWSTR text, LONG flags) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!text) return E_POINTER;
    // Texts are joined without a separator, so each must bring its own newline, as the texts of
    // the call and assignment builders do. The flags get one entry per call, not per line, and
    // null is refused before either member changes.
    script_ += text;
    script_flags_.push_back(flags);
    return S_OK;
  });
}

HRESULT ScriptSink::AppendHelp(LPCWSTR text, LONG) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!text) return E_POINTER;
    // Each help text stays an entry of its own, and its flags are not kept.
    help_.emplace_back(text);
    return S_OK;
  });
}

// Each builder starts empty and independent, so several can be filled side by side, for instance
// an array whose name then goes into a call.
HRESULT ScriptSink::NewCallBuilder(LONG, IZELCallBuilder** out) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = new CallBuilder;
    return S_OK;
  });
}

HRESULT ScriptSink::NewArrayBuilder(LONG, IZELArrayBuilder** out) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = new ArrayBuilder;
    return S_OK;
  });
}

HRESULT ScriptSink::NewAssignmentBuilder(LONG, IZELAssignmentBuilder** out) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = new AssignmentBuilder;
    return S_OK;
  });
}

HRESULT ScriptSink::GetReceiverName(LONG, IORVString** name) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!name) return E_POINTER;
    *name = NewHostString(receiver_);
    return S_OK;
  });
}

}  // namespace quellmar
