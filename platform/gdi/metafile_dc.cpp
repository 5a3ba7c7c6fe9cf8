// Old-style metafiles in memory: the metafile device context and the metafile it becomes.
// Recording is not there yet: GDI's drawing calls do not accept a metafile DC, so a metafile
// holds no records.
#include "gdi_internal.h"
#include "pl/gdiprint.h"
#include "pl/kernel.h"

namespace pl::gdi {
namespace {

struct MetaFileDC : Object {};

struct MetaFile : Object {};

template <class T>
T* Make(DWORD type) {
  auto* o = new T;
  o->type = type;
  if (!Register(o)) {
    delete o;
    return nullptr;
  }
  return o;
}

}  // namespace
}  // namespace pl::gdi

using namespace pl::gdi;

HDC CreateMetaFileW(LPCWSTR fileName) {
  if (fileName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  Lock lock;
  return ToHandle<HDC>(Make<MetaFileDC>(OBJ_METADC));
}

HMETAFILE CloseMetaFile(HDC dc) {
  Lock lock;
  Object* o = Find(dc);
  if (!o || o->type != OBJ_METADC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Destroy(o);
  return ToHandle<HMETAFILE>(Make<MetaFile>(OBJ_METAFILE));
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
  Lock lock;
  Object* o = Find(metafile);
  if (!o || o->type != OBJ_METAFILE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Destroy(o);
  return TRUE;
}
