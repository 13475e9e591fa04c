/*
 * Builds a sample firmware image in memory from the requested body length and product type, writes
 * it to a file and reports what was written.
 */
#include <cstdio>
#include <vector>

#include "app/exit_code.h"
#include "app/failure.h"
#include "app/text_format.h"
#include "cli/commands.h"
#include "image/sample_image.h"
#include "platform/file.h"
#include "platform/utf.h"

namespace halvex {

int RunSampleImageCommand(const Arguments& arguments) {
  SampleImageSpec spec;
  spec.fileContent = arguments.bodyBytes;
  spec.pid = arguments.pid;
  // Opened here rather than by WriteSampleImage, so that the system's reason can be told.
  const std::vector<uint8_t> image = MakeSampleImage(spec);
  File file;
  // The write is tried only if the open succeeded, and either failure leaves its reason in `file`,
  // so one message serves both.
  if (!file.Open(arguments.path, File::Mode::kCreateUnshared) ||
      !file.Write(image.data(), image.size())) {
    std::fprintf(stderr, "Cannot write %s: %s.\n", arguments.path.c_str(),
                 ToUtf8(FileErrorReason(file.Error(), file.SystemErrorCode())).c_str());
    return ToInt(ExitCode::kBadInput);
  }
  // The length is shown in decimal and hexadecimal; the default 0x10000 reads as 65536 body bytes.
  std::printf("Wrote %s: %u body bytes (fileContent %s), pid %s.\n", arguments.path.c_str(),
              spec.fileContent, HexId(spec.fileContent).c_str(), HexId(spec.pid).c_str());
  return ToInt(ExitCode::kSuccess);
}

}  // namespace halvex
