/*
 * Collects debug text for a test, using a different Capture on each platform. On Windows a
 * vectored exception handler appends the text to the string behind g_target; elsewhere gtest
 * redirects standard error. Both mechanisms are process-wide, so captures must not overlap.
 */
#include "tests/support/debug_output.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <gtest/gtest.h>

#include "tests/support/scoped_environment.h"
#endif

namespace halvex::testing {

#ifdef _WIN32

namespace {

// Windows raises the wide text first, and the narrow one only when nobody took it.
constexpr DWORD kWideDebugText = 0x4001000A;
std::string* g_target = nullptr;

std::string Utf8(const wchar_t* text) {
  // The length includes the terminating null: "abc" gives 4, and pop_back leaves 3. A length of 1
  // is an empty text, 0 a failed conversion.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string utf8(length, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

LONG CALLBACK CatchDebugText(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (g_target == nullptr || record.NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  const ULONG_PTR text = record.ExceptionInformation[1];
  if (record.ExceptionCode == kWideDebugText) {
    *g_target += Utf8(reinterpret_cast<const wchar_t*>(text));
  } else if (record.ExceptionCode == DBG_PRINTEXCEPTION_C) {
    *g_target += reinterpret_cast<const char*>(text);
  } else {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // Marks the exception as handled, so the narrow form does not follow and add the same text
  // twice.
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

struct CapturedDebugOutput::Capture {
  // The handler is installed before text is constructed; while g_target is null it passes every
  // exception on.
  Capture() : handler(AddVectoredExceptionHandler(1, CatchDebugText)) { g_target = &text; }
  ~Capture() {
    RemoveVectoredExceptionHandler(handler);
    g_target = nullptr;
  }
  void* handler;
  std::string text;
};

std::string CapturedDebugOutput::Text() const {
  return m_capture->text;
}

#else

struct CapturedDebugOutput::Capture {
  Capture() { ::testing::internal::CaptureStderr(); }
  // Members are initialised before the constructor body, so the variable is set by the time the
  // capture starts.
  ScopedEnvironmentVariable debug{"HALVEX_DEBUG", "1"};
};

std::string CapturedDebugOutput::Text() const {
  return ::testing::internal::GetCapturedStderr();
}

#endif

CapturedDebugOutput::CapturedDebugOutput() : m_capture(std::make_unique<Capture>()) {}
// Defaulted here because unique_ptr needs the complete Capture to delete it.
CapturedDebugOutput::~CapturedDebugOutput() = default;

}  // namespace halvex::testing
