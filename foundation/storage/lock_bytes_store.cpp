#include "foundation/storage/lock_bytes_store.h"

namespace ORV::Storage {

namespace {
ULARGE_INTEGER U(uint64_t v) {
  ULARGE_INTEGER u;
  u.QuadPart = v;
  return u;
}
}  // namespace

LockBytesStore::LockBytesStore(ILockBytes* lockBytes) : lockBytes_(lockBytes) {
  lockBytes_->AddRef();
  void* extension = nullptr;
  if (SUCCEEDED(lockBytes_->QueryInterface(iid_of_v<IORVLockBytes>, &extension)) && extension)
    extension_ = static_cast<IORVLockBytes*>(extension);
}

LockBytesStore::~LockBytesStore() {
  if (extension_) extension_->Release();
  lockBytes_->Release();
}

HRESULT LockBytesStore::ReadAt(uint64_t offset, void* buffer, ULONG count, ULONG* read) {
  return lockBytes_->ReadAt(U(offset), buffer, count, read);
}

HRESULT LockBytesStore::WriteAt(uint64_t offset, const void* buffer, ULONG count, ULONG* written) {
  return lockBytes_->WriteAt(U(offset), buffer, count, written);
}

HRESULT LockBytesStore::Flush() { return lockBytes_->Flush(); }

HRESULT LockBytesStore::SetSize(uint64_t size) { return lockBytes_->SetSize(U(size)); }

bool LockBytesStore::Name(std::wstring& name) {
  STATSTG st{};
  if (FAILED(lockBytes_->Stat(&st, STATFLAG_DEFAULT))) {
    if (st.pwcsName) CoTaskMemFree(st.pwcsName);
    return false;
  }
  if (!st.pwcsName) return false;
  name = st.pwcsName;
  CoTaskMemFree(st.pwcsName);
  return true;
}

}  // namespace ORV::Storage
