#pragma once
// A started host for the tests that need the host's router, message service and subject
// registry, and small module-side COM objects over the framework's message handler and subject.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/events/event_handlers.h"
#include "framework/events/message_handler.h"
#include "host.h"
#include "support/host_test.h"

namespace eventstest {

using WithHost = testsupport::HostTest;

// Where the test objects write what happens to them.
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

// A message handler object: handles the messages whose id it is told to (writing its name and
// the id to the journal), passes the rest along its chain. Freed by its last Release.
class ChainHandler final : public ZELMessageHandler {
 public:
  explicit ChainHandler(std::string name, DWORD handles = 0) : name_(std::move(name)), handles_(handles) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IMessageHandler>::value) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IMessageHandler*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const LONG left = --refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept override {
    DWORD id = 0;
    message->GetId(&id);
    VARIANT_BOOL mine = 0;
    message->SentBy(SenderId(), &mine);
    Journal().push_back(name_ + (mine ? " (own)" : ""));
    if (handles_ && id == handles_) return 1;
    return OfferToChain(message, a, b);
  }

  LONG refs = 0;

 private:
  ~ChainHandler() override = default;
  std::string name_;
  DWORD handles_;
};

// An observer that writes every notification to the journal.
class JournalObserver final : public IObserver {
 public:
  explicit JournalObserver(std::string name) : name_(std::move(name)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IObserver>::value) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IObserver*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE Subscribe(ISubject*, LPARAM, LPARAM) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Notify(ISubject*, DWORD value, LPARAM, const void* data) noexcept override {
    Journal().push_back(name_ + " " + std::to_string(value) + " " +
                        std::to_string(data ? *static_cast<const DWORD*>(data) : 0));
    return S_OK;
  }
  LONG refs = 0;

 private:
  std::string name_;
};

// A module subject (counted, freed by its last Release).
class TestSubject final : public ZELSubject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<ISubject>::value) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<ISubject*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const LONG left = --refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  LONG refs = 1;

 private:
  ~TestSubject() = default;
};

}  // namespace eventstest
