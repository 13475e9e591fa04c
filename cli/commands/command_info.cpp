/*
 * Shows what an image file holds and whether an update would accept it, without looking for a
 * controller. RunInfoCommand reads the facts, gathers at most one problem (the file did not open,
 * or its content was judged unfit) and prints both as JSON or text. The same problem decides the
 * exit code, so the output and the code agree.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/image_facts.h"
#include "app/text_format.h"
#include "cli/commands/commands.h"
#include "cli/views/failure.h"
#include "platform/utf.h"

namespace halvex {

namespace {

// The same members whether or not the file opened: a file that did not has no size.
JsonObject FactsJson(const std::string& path, bool opened, const ImageFacts& facts,
                     const std::vector<Failure>& problems) {
  JsonObject json;
  json.String("path", path);
  if (opened) {
    json.Number("fileSize", static_cast<int64_t>(facts.fileSize));
  } else {
    json.Null("fileSize");
  }
  json.Bool("headComplete", facts.headComplete);
  // Without a complete head these members are left out altogether, whereas an unknown file size is
  // given as null; a reader of the JSON has to look at `headComplete` first.
  if (facts.headComplete) {
    const kv_firmware_header& head = facts.header;
    json.Number("version", head.version)
        .Number("beta", head.beta)
        .Number("fileContent", head.fileContent)
        .Number("pid", head.pid)
        .Bool("pidAccepted", head.pid == gamepad_type)
        .Number("bodyBytes", static_cast<int64_t>(facts.BodyBytes()));
  }
  std::vector<JsonObject> problemJson;
  for (const Failure& problem : problems) problemJson.push_back(FailureJson(problem));
  return json.Bool("ready", problems.empty()).Objects("problems", problemJson);
}

// Called only for a file that opened; one that did not has no facts to print, just its problem on
// stderr.
void PrintFacts(const std::string& path, const ImageFacts& facts,
                const std::vector<Failure>& problems) {
  std::printf("Image:        %s\n", path.c_str());
  std::printf("File size:    %llu bytes\n", static_cast<unsigned long long>(facts.fileSize));
  if (facts.headComplete) {
    const kv_firmware_header& head = facts.header;
    std::printf("version:      %s\n", HexId(head.version).c_str());
    std::printf("beta:         %u\n", head.beta);
    // The length the head announces stands beside the length present, so a truncated file shows at
    // a glance: 1000 bytes announced, say, and 900 held.
    std::printf("fileContent:  %u bytes (%s); the file holds %llu\n", head.fileContent,
                HexId(head.fileContent).c_str(),
                static_cast<unsigned long long>(facts.BodyBytes()));
    std::printf(
        "pid:          %s (%s)\n", HexId(head.pid).c_str(),
        head.pid == gamepad_type ? "the accepted product type" : "not the accepted product type");
  }
  if (problems.empty()) std::printf("Nothing in the image stops an update.\n");
  for (const Failure& problem : problems) {
    std::printf("Stops an update: %s\n", ToUtf8(problem.sentence).c_str());
  }
}

}  // namespace

int RunInfoCommand(const Arguments& arguments) {
  ImageFacts facts;
  const bool opened = ReadImageFacts(arguments.path, facts);
  std::vector<Failure> problems;
  if (!opened) {
    // A file that did not open is not judged as well, so the reason for the failed open is the one
    // problem told.
    problems.push_back(
        Untitled(ImageNotOpened(arguments.path, facts.openError, facts.openSystemErrorCode)));
  } else if (std::optional<Failure> problem = ImageProblem(facts)) {
    problems.push_back(Untitled(*problem));
  }
  if (arguments.json) {
    std::printf("%s\n", FactsJson(arguments.path, opened, facts, problems).Text().c_str());
  } else if (!opened) {
    // `front()` is valid here because a failed open has just added its problem.
    std::fprintf(stderr, "%s\n", ToUtf8(problems.front().sentence).c_str());
  } else {
    PrintFacts(arguments.path, facts, problems);
  }
  return ToInt(problems.empty() ? ExitCode::kSuccess : problems.front().code);
}

}  // namespace halvex
