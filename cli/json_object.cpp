/*
 * Builds JSON text by appending to one string: the typed methods format a value and hand it to
 * Member, which adds the comma, the quoted key and the value. Keys are not checked for duplicates.
 */
#include "cli/json_object.h"

#include <cstdio>

namespace halvex {

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          json += escaped;
        } else {
          json += c;
        }
    }
  }
  return json + "\"";
}

// `json` goes in unescaped, so it must already be a complete JSON value.
JsonObject& JsonObject::Member(std::string_view key, const std::string& json) {
  if (!m_members.empty()) m_members += ',';
  m_members += JsonString(key) + ':' + json;
  return *this;
}

JsonObject& JsonObject::String(std::string_view key, std::string_view value) {
  return Member(key, JsonString(value));
}

JsonObject& JsonObject::Number(std::string_view key, int64_t value) {
  return Member(key, std::to_string(value));
}

JsonObject& JsonObject::Bool(std::string_view key, bool value) {
  return Member(key, value ? "true" : "false");
}

JsonObject& JsonObject::Null(std::string_view key) {
  return Member(key, "null");
}

JsonObject& JsonObject::Objects(std::string_view key, const std::vector<JsonObject>& values) {
  std::string json = "[";
  // A size above 1 means an object already follows the bracket.
  for (const JsonObject& value : values) json += (json.size() > 1 ? "," : "") + value.Text();
  return Member(key, json + "]");
}

}  // namespace halvex
