// The framework's printer device context.
#include "pl/gdiprint.h"

namespace owl {

TPrintDC::TPrintDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* initData) {
  Handle = pl::CreatePrinterDC(driver, device, output, initData);
  CheckValid();
}

TPrintDC::TPrintDC(HDC handle, TAutoDelete autoDelete) : TCreatedDC(handle, autoDelete) {}

TPrintDC::~TPrintDC() = default;

}  // namespace owl
