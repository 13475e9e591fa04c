/*
 * Builds a JSON object through chained setters that each return the object itself; setting a key
 * again replaces its value and keeps its place.
 */
#include "cli/views/json_object.h"

namespace halvex {

JsonObject& JsonObject::String(std::string_view key, std::string_view value) {
  m_json[std::string(key)] = value;
  return *this;
}

JsonObject& JsonObject::Number(std::string_view key, int64_t value) {
  m_json[std::string(key)] = value;
  return *this;
}

JsonObject& JsonObject::Bool(std::string_view key, bool value) {
  m_json[std::string(key)] = value;
  return *this;
}

JsonObject& JsonObject::Null(std::string_view key) {
  m_json[std::string(key)] = nullptr;
  return *this;
}

JsonObject& JsonObject::Objects(std::string_view key, const std::vector<JsonObject>& values) {
  // Made an array outright, so that an empty list is written as [] and not as null.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const JsonObject& value : values) array.push_back(value.m_json);
  m_json[std::string(key)] = std::move(array);
  return *this;
}

std::string JsonObject::Text() const {
  // With its default handler dump would throw on invalid UTF-8.
  return m_json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace halvex
