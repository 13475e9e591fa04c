// Reads a window's controls as a screen reader does, from another process: for each child
// window of the top-level window with the given title, one line of its id, its accessible
// role (a number), name and value, tab-separated, in UTF-8, with tabs and line breaks in them
// written as \t, \r and \n. Exits with 1 when no such window shows within ten seconds.

#include <windows.h>
// (first: the rest needs its types)
#include <oleacc.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

// One field of a line.
std::string Field(const wchar_t* text) {
  if (text == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  bytes.resize(bytes.size() - 1);
  std::string escaped;
  for (const char byte : bytes) {
    if (byte == '\t') {
      escaped += "\\t";
    } else if (byte == '\r') {
      escaped += "\\r";
    } else if (byte == '\n') {
      escaped += "\\n";
    } else {
      escaped += byte;
    }
  }
  return escaped;
}

// A string property of the object itself; empty when it has none.
template <typename Get>
std::string Property(IAccessible* object, Get get) {
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if ((object->*get)(self, &text) != S_OK || text == nullptr) return {};
  std::string bytes = Field(text);
  SysFreeString(text);
  return bytes;
}

long Role(IAccessible* object) {
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT role{};
  VariantInit(&role);
  if (object->get_accRole(self, &role) != S_OK || role.vt != VT_I4) return 0;
  return role.lVal;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) {
    std::fputs("usage: halvex-accessible-tree WINDOW-TITLE\n", stderr);
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HWND top = nullptr;
  for (int tries = 0; tries < 100 && top == nullptr; ++tries) {
    top = FindWindowW(nullptr, arguments[1]);
    if (top == nullptr) Sleep(100);
  }
  if (top == nullptr) {
    std::fputs("no window of that title\n", stderr);
    return 1;
  }
  for (HWND child = GetWindow(top, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    IAccessible* object = nullptr;
    const HRESULT found =
        AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&object));
    if (FAILED(found) || object == nullptr) {
      std::printf("%d\t-\t(no accessible object: 0x%08lx)\t-\n", GetDlgCtrlID(child),
                  static_cast<unsigned long>(found));
      continue;
    }
    std::printf("%d\t%ld\t%s\t%s\n", GetDlgCtrlID(child), Role(object),
                Property(object, &IAccessible::get_accName).c_str(),
                Property(object, &IAccessible::get_accValue).c_str());
    object->Release();
  }
  std::fflush(stdout);
  CoUninitialize();
  return 0;
}
