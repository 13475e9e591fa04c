// The page's calls that answer at once, without a controller: they never suspend, and the
// page's script calls them only while no other call into the program is running.
#include <emscripten.h>

#include <string>

#include "controller/virtual_scenarios.h"
#include "web/image_facts_json.h"
#include "web/json_text.h"

extern "C" {

// What the page shows of the image at `path` before it may be written (web/image_facts_json.h).
EMSCRIPTEN_KEEPALIVE const char* halvex_image_facts(const char* path) {
  static std::string facts;
  facts = halvex::ImageFactsJson(path);
  return facts.c_str();
}

// The names of the virtual controller's scenarios, "normal" first, as a JSON array.
EMSCRIPTEN_KEEPALIVE const char* halvex_virtual_scenarios() {
  static std::string names;
  names = "[";
  for (const halvex::VirtualScenario& scenario : halvex::VirtualScenarios()) {
    if (names.size() > 1) names += ",";
    names += halvex::JsonString(scenario.name);
  }
  names += "]";
  return names.c_str();
}

}  // extern "C"
