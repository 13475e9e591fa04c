#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// One JSON object, written member by member in the order added, on one line. nlohmann-json
// writes it; text that is not UTF-8 (a Linux file name may hold any bytes) has its stray bytes
// replaced, so that the line stays JSON.
class JsonObject {
 public:
  JsonObject& String(std::string_view key, std::string_view value);
  JsonObject& Number(std::string_view key, int64_t value);
  JsonObject& Bool(std::string_view key, bool value);
  JsonObject& Null(std::string_view key);
  JsonObject& Objects(std::string_view key, const std::vector<JsonObject>& values);

  std::string Text() const;

 private:
  nlohmann::ordered_json m_json = nlohmann::ordered_json::object();
};

}  // namespace halvex
