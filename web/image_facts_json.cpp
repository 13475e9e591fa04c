#include "web/image_facts_json.h"

#include <optional>

#include "app/failure.h"
#include "app/image_facts.h"
#include "image/sha256.h"
#include "web/both_languages.h"
#include "web/json_text.h"

namespace halvex {

namespace {

std::string ProblemJson(const std::string& name, bool opened, const ImageFacts& facts) {
  std::optional<Failure> problem;
  const std::string words = InBothLanguagesJson([&] {
    problem = opened ? ImageProblem(facts)
                     : ImageNotOpened(name, facts.openError, facts.openSystemErrorCode);
    return problem ? FailureText(*problem) : std::u16string();
  });
  if (!problem) return "null";
  return "{\"exitCode\":" + std::to_string(ToInt(problem->code)) +
         ",\"outcome\":" + JsonString(problem->name) + ",\"words\":" + words + "}";
}

}  // namespace

std::string ImageFactsJson(File& image, const std::string& name) {
  ImageFacts facts;
  const bool opened = ReadImageFacts(image, facts);
  std::string json = "{\"opened\":" + std::string(opened ? "true" : "false");
  if (opened) {
    json += ",\"fileSize\":" + std::to_string(facts.fileSize);
    json += ",\"sha256\":" + JsonString(FileSha256Hex(image));
  }
  json += ",\"headComplete\":" + std::string(facts.headComplete ? "true" : "false");
  if (facts.headComplete) {
    const kv_firmware_header& head = facts.header;
    json += ",\"version\":" + std::to_string(head.version);
    json += ",\"fileContent\":" + std::to_string(head.fileContent);
    json += ",\"pid\":" + std::to_string(head.pid);
    json += ",\"pidAccepted\":" + std::string(head.pid == gamepad_type ? "true" : "false");
    json += ",\"bodyBytes\":" + std::to_string(facts.BodyBytes());
  }
  return json + ",\"problem\":" + ProblemJson(name, opened, facts) + "}";
}

}  // namespace halvex
