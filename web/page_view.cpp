#include "web/page_view.h"

#include <emscripten.h>

#include <string>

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

// The status line's words for a phase, in the user's language.
std::u16string PhaseText(const UpdatePhase& phase) {
  const std::u16string index = FromUtf8(std::to_string(phase.index));
  const std::u16string count = FromUtf8(std::to_string(phase.count));
  switch (phase.kind) {
    case UpdatePhase::Kind::kFlashInfo:
      return InUserLanguage(u"Asking the controller for its flash layout",
                            u"正在读取手柄的闪存信息");
    case UpdatePhase::Kind::kErase:
      return InUserLanguage(u"Erasing unit " + index + u" of " + count,
                            u"正在擦除第 " + index + u" 个单元，共 " + count + u" 个");
    case UpdatePhase::Kind::kWrite:
      return InUserLanguage(u"Writing: " + index + u" of " + count + u" bytes",
                            u"正在写入：" + index + u" / " + count + u" 字节");
    case UpdatePhase::Kind::kVerify:
      return InUserLanguage(u"Verifying block " + index + u" of " + count,
                            u"正在校验第 " + index + u" 块，共 " + count + u" 块");
    case UpdatePhase::Kind::kSaveHead:
      return InUserLanguage(u"Saving the image head", u"正在保存固件头");
    case UpdatePhase::Kind::kClosing:
      return InUserLanguage(u"Closing the update", u"正在结束升级");
  }
  return {};
}

}  // namespace

void PageView::EnableUpdateButton(bool enable) {
  Call("enableUpdate", {}, enable ? 1 : 0);
}

void PageView::SetProgress(uint32_t position) {
  Call("progress", {}, static_cast<int>(position));
}

void PageView::ShowSuccessLabel() {}

// The result, with the success message, waits for ReportSuccess: an update whose head blocks
// went unchecked is the engine's success but not the user's.
void PageView::ShowSuccessMessage() {}

void PageView::OnPhase(const UpdatePhase& phase) {
  Call("phase", ToUtf8(PhaseText(phase)), static_cast<int>(phase.kind),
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
