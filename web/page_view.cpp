#include "web/page_view.h"

#include <emscripten.h>

#include <string>

#include "app/status_line.h"
#include "app/texts.h"
#include "platform/utf.h"

namespace halvex {

namespace {

EM_JS(void, page_call, (const char* method, const char* text, int a, int b, int c), {
  const page = Module.halvexPage;
  const name = UTF8ToString(method);
  if (page && typeof page[name] == 'function') page[name](UTF8ToString(text), a, b, c);
});

void Call(const char* method, const std::string& text = {}, int a = 0, int b = 0, int c = 0) {
  page_call(method, text.c_str(), a, b, c);
}

}  // namespace

void PageView::EnableUpdate(bool enable) {
  m_updateEnabled = enable;
  Call("enableUpdate", {}, enable ? 1 : 0);
}

void PageView::OnProgress(uint32_t percent) {
  Call("progress", {}, static_cast<int>(percent));
}

void PageView::OnPhase(const UpdatePhase& phase) {
  Call("phase", ToUtf8(PhaseStatus(phase)), static_cast<int>(phase.kind),
       static_cast<int>(phase.index), static_cast<int>(phase.count));
}

void PageView::ReportFailure(const Failure& failure) {
  Call("result", ToUtf8(FailureText(failure)), ToInt(failure.code));
  Call("outcome", failure.name, ToInt(failure.code));
}

void PageView::ReportSuccess() {
  Call("result", ToUtf8(SuccessMessage()), ToInt(ExitCode::kSuccess));
  Call("outcome", "completed", ToInt(ExitCode::kSuccess));
}

void PageView::DeviceChanged() {
  Call("deviceChanged");
}

}  // namespace halvex
