#pragma once
// Helpers of the window tests: a window class whose procedure records every message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pl/automation.h"
#include "pl/kernel.h"
#include "pl/regional.h"
#include "pl/user.h"

namespace usertest {

struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Every message of windows of the "Rec" class, in order.
std::vector<Logged>& Log();
// Optional per-test reaction: return true to answer `*result` instead of DefWindowProcW.
using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
Hook& CurrentHook();

ATOM RegisterRec(UINT style = CS_DBLCLKS, HBRUSH background = nullptr, HCURSOR cursor = nullptr,
                 const wchar_t* name = L"Rec");
HWND MakeTop(int x, int y, int w, int h, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, DWORD exStyle = 0,
             HWND owner = nullptr);
HWND MakeChild(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE,
               DWORD exStyle = 0);

// Messages of the log restricted to `which` (and to hwnd when given).
std::vector<UINT> Messages(const std::vector<UINT>& which, HWND hwnd = nullptr);
std::vector<Logged> Of(UINT msg, HWND hwnd = nullptr);
std::string Name(UINT msg);
std::string Names(const std::vector<UINT>& msgs);

// Collects failures of the automation API instead of aborting.
std::vector<std::wstring>& Failures();
void CollectFailures();

}  // namespace usertest
