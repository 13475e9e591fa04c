// The calls the page's script makes. Those that talk to the controller suspend the program
// until the browser's promises settle: the script calls them with ccall's {async: true} and
// makes no other call into the program before the promise it gets has settled.
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "web/chosen_image.h"
#include "web/page_session.h"
#include "web/page_texts.h"

namespace {

std::unique_ptr<halvex::PageSession>& Session() {
  static std::unique_ptr<halvex::PageSession> session;
  return session;
}

}  // namespace

extern "C" {

// The page chooses its controllers once, before the first connect: a session replaced later
// would close its devices, which waits for the browser, from a call that may not wait.

// The controllers that the user grants the page through WebHID.
EMSCRIPTEN_KEEPALIVE void halvex_use_webhid() {
  Session() = std::make_unique<halvex::PageSession>();
}

// The built-in virtual controller playing a named scenario; 0 for an unknown name.
EMSCRIPTEN_KEEPALIVE int halvex_use_virtual(const char* scenario) {
  std::unique_ptr<halvex::PageSession> session =
      halvex::PageSession::WithVirtualController(scenario);
  if (!session) return 0;
  Session() = std::move(session);
  return 1;
}

// The texts' language, as a Windows language id (2052 Chinese, 1033 English).
EMSCRIPTEN_KEEPALIVE void halvex_set_language(int languageId) {
  setenv("HALVEX_UI_LANGUAGE", std::to_string(languageId).c_str(), 1);
}

// The page's texts in the language set last, and the controller's ids, as JSON.
EMSCRIPTEN_KEEPALIVE const char* halvex_page_texts() {
  static std::string texts;
  texts = halvex::PageTextsJson();
  return texts.c_str();
}

// 0: no controller, 1: one that does not serve (reported), 2: ready for an update, 3: one
// that the system does not let the browser open.
// A controller that an update left waits for its new plug: it does not serve either.
EMSCRIPTEN_KEEPALIVE int halvex_connect() {
  if (!Session()) return 0;
  switch (Session()->Connect()) {
    case halvex::PageSession::Connection::kNone:
      return 0;
    case halvex::PageSession::Connection::kUnsupported:
    case halvex::PageSession::Connection::kAwaitingReplug:
      return 1;
    case halvex::PageSession::Connection::kReady:
      return 2;
    case halvex::PageSession::Connection::kNotOpenable:
      return 3;
  }
  return 0;
}

// One update of the image chosen last (halvex_image_facts), the log written to `logPath`; the
// exit code of halvex-flash for it, or -1 when none could start.
EMSCRIPTEN_KEEPALIVE int halvex_update(const char* logPath, int fast) {
  halvex::ChosenImage& chosen = halvex::TheChosenImage();
  if (!Session() || !chosen.Held()) return -1;
  return Session()->Update(chosen, logPath,
                           fast ? halvex::ReadPace::kFast : halvex::ReadPace::kPaced);
}

}  // extern "C"
