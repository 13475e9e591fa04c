/*
 * Wraps ChildProcess into a single blocking call and formats the controller's USB id as four hex
 * digits, a colon and four more.
 */
#include "tests/cli/tool_process.h"

#include <cstdio>

#include "hid/controller_id.h"

namespace halvex::testing {

ProcessResult RunTool(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment) {
  return ChildProcess(HALVEX_FLASH_PATH, arguments, environment).Finish();
}

std::string ControllerUsbId() {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", CONTROLLER_VID, kControllerPid);
  return text;
}

}  // namespace halvex::testing
