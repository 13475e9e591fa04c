#include <cstdio>
#include <vector>

#include "app/exit_code.h"
#include "app/failure.h"
#include "app/image_check.h"
#include "app/text_format.h"
#include "cli/commands/commands.h"
#include "image/sample_image.h"
#include "platform/file.h"
#include "platform/utf.h"

namespace halvex {

namespace {

// Whether `flash` takes an image with a body of this length: the head check of every update,
// on a head of the accepted product (an image for another product is made on purpose).
bool FlashTakesBody(uint32_t bodyBytes) {
  kv_firmware_header head{};
  head.pid = gamepad_type;
  head.fileContent = bodyBytes;
  return JudgeImage(true, head, kv_firmware_header::kSize + uint64_t{bodyBytes}) ==
         ImageVerdict::kUsable;
}

}  // namespace

int RunSampleImageCommand(const Arguments& arguments) {
  SampleImageSpec spec;
  spec.fileContent = arguments.bodyBytes;
  spec.pid = arguments.pid;
  if (!FlashTakesBody(spec.fileContent)) {
    std::fprintf(stderr,
                 "--size %u: flash refuses an image with a body of that length; give a size "
                 "from 1 to %u bytes.\n",
                 spec.fileContent, kMaxImageBody);
    return ToInt(ExitCode::kBadInput);
  }
  // Opened here rather than by WriteSampleImage, so that the system's reason can be told.
  const std::vector<uint8_t> image = MakeSampleImage(spec);
  File file;
  if (!file.Open(arguments.path, File::Mode::kCreateUnshared) ||
      !file.Write(image.data(), image.size())) {
    std::fprintf(stderr, "Cannot write %s: %s.\n", arguments.path.c_str(),
                 ToUtf8(FileErrorReason(file.Error(), file.SystemErrorCode())).c_str());
    return ToInt(ExitCode::kBadInput);
  }
  std::printf("Wrote %s: %u body bytes (fileContent %s), pid %s.\n", arguments.path.c_str(),
              spec.fileContent, HexId(spec.fileContent).c_str(), HexId(spec.pid).c_str());
  return ToInt(ExitCode::kSuccess);
}

}  // namespace halvex
