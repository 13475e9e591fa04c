#include <cstdio>

#include "app/exit_code.h"
#include "app/text_format.h"
#include "cli/commands.h"
#include "image/sample_image.h"

namespace halvex {

int RunSampleImageCommand(const Arguments& arguments) {
  SampleImageSpec spec;
  spec.fileContent = arguments.bodyBytes;
  spec.pid = arguments.pid;
  if (!WriteSampleImage(arguments.path, spec)) {
    std::fprintf(stderr, "Cannot write %s: check the folder and its permissions.\n",
                 arguments.path.c_str());
    return ToInt(ExitCode::kBadInput);
  }
  std::printf("Wrote %s: %u body bytes (fileContent %s), pid %s.\n", arguments.path.c_str(),
              spec.fileContent, HexId(spec.fileContent).c_str(), HexId(spec.pid).c_str());
  return ToInt(ExitCode::kSuccess);
}

}  // namespace halvex
