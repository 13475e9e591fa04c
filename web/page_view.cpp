/*
 * Turns the update's events into calls on a JavaScript object, through one bridge that looks the
 * method up by name and passes a text, three integers and optional wording in both languages.
 * Without that object, or without a method of that name, a call does nothing. The only state kept
 * here is whether the button is enabled.
 */
#include "web/page_view.h"

#include <emscripten.h>

#include <string>

#include "app/status_line.h"
#include "app/texts.h"
#include "platform/utf.h"
#include "web/both_languages.h"

namespace halvex {

namespace {

// `words` is the text in both languages as JSON (web/both_languages.h), or empty.
EM_JS(void, page_call,
      (const char* method, const char* text, int a, int b, int c, const char* words), {
        const page = Module.halvexPage;
        const name = UTF8ToString(method);
        const both = UTF8ToString(words);
        if (page && typeof page[name] == 'function') {
          // Empty wording becomes null, since JSON.parse throws on an empty string.
          page[name](UTF8ToString(text), a, b, c, both ? JSON.parse(both) : null);
        }
      });

void Call(const char* method, const std::string& text = {}, int a = 0, int b = 0, int c = 0,
          const std::string& words = {}) {
  page_call(method, text.c_str(), a, b, c, words.c_str());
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
       static_cast<int>(phase.index), static_cast<int>(phase.count),
       InBothLanguagesJson([&] { return PhaseStatus(phase); }));
}

// The wording is run once for the code, name and current text, then again for the JSON in both
// languages, so it must be repeatable.
void PageView::ReportFailure(const std::function<Failure()>& wording) {
  const Failure failure = wording();
  Call("result", ToUtf8(FailureText(failure)), ToInt(failure.code), 0, 0,
       InBothLanguagesJson([&] { return FailureText(wording()); }));
  // Sent after the result, so the page has been given the wording when the outcome arrives.
  Call("outcome", failure.name, ToInt(failure.code));
}

void PageView::ReportSuccess() {
  Call("result", ToUtf8(SuccessMessage()), ToInt(ExitCode::kSuccess), 0, 0,
       InBothLanguagesJson(SuccessMessage));
  Call("outcome", "completed", ToInt(ExitCode::kSuccess));
}

void PageView::ControllerConnected() {
  Call("connected");
}

void PageView::ControllerFound() {
  Call("found");
}

void PageView::DeviceChanged() {
  Call("deviceChanged");
}

}  // namespace halvex
