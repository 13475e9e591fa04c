#pragma once

#include <string>

#include "platform/file.h"

namespace halvex {

// What the page shows of a chosen image before it is written, as a JSON object: the facts and
// the refusal that `halvex-flash info` gives for the same file, and the file's SHA-256. The
// refusal comes in both languages ({"en": ..., "zh": ...}). `image` is open already (over the
// chosen bytes); `name` is what the user is told the image is.
std::string ImageFactsJson(File& image, const std::string& name);

}  // namespace halvex
