#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// One JSON object, written member by member in the order added, on one line.
class JsonObject {
 public:
  JsonObject& String(std::string_view key, std::string_view value);
  JsonObject& Number(std::string_view key, int64_t value);
  JsonObject& Bool(std::string_view key, bool value);
  JsonObject& Null(std::string_view key);
  JsonObject& Objects(std::string_view key, const std::vector<JsonObject>& values);

  std::string Text() const { return "{" + m_members + "}"; }

 private:
  JsonObject& Member(std::string_view key, const std::string& json);

  std::string m_members;
};

// A JSON string literal, quotes included. The text is taken to be UTF-8.
std::string JsonString(std::string_view text);

}  // namespace halvex
