#pragma once

#include <string>

namespace halvex {

// What the page shows of a chosen image before it is written, as a JSON object: the facts and
// the refusal that `halvex-flash info` gives for the same file, and the file's SHA-256. The
// refusal comes in both languages ({"en": ..., "zh": ...}).
std::string ImageFactsJson(const std::string& path);

}  // namespace halvex
