// The page's calls that answer at once, without a controller: they never suspend, and the
// page's script calls them only while no other call into the program is running.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "controller/virtual_scenarios.h"
#include "platform/file.h"
#include "web/chosen_image.h"
#include "web/image_facts_json.h"
#include "web/json_text.h"

extern "C" {

// Keeps the `length` bytes at `bytes` (the script's copy in the program's memory, which it may
// free afterwards) as the chosen image, the file `name`, and returns what the page shows of
// it before it may be written (web/image_facts_json.h), read through a File over those bytes.
EMSCRIPTEN_KEEPALIVE const char* halvex_image_facts(const uint8_t* bytes, size_t length,
                                                    const char* name) {
  halvex::ChosenImage& chosen = halvex::TheChosenImage();
  chosen.Keep(bytes, length, name);
  halvex::File image;
  image.OpenBytes(chosen.Open());
  static std::string facts;
  facts = halvex::ImageFactsJson(image, chosen.Name());
  return facts.c_str();
}

// How many Files have read the chosen image since it was chosen: its facts, then one per update.
EMSCRIPTEN_KEEPALIVE int halvex_image_opens() {
  return halvex::TheChosenImage().Opens();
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
