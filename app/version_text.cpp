/*
 * Builds one line from the program's name, the version and, in parentheses, the controller's USB
 * id.
 */
#include "app/version_text.h"

#include "app/text_format.h"
#include "app/version.h"
#include "hid/controller_id.h"

namespace halvex {

std::string VersionText(const std::string& program) {
  return program + " " + HALVEX_VERSION + " (controller " + UsbId(CONTROLLER_VID, kControllerPid) +
         ")";
}

}  // namespace halvex
