/*
 * Builds the ordered list of log paths; a folder that cannot be determined adds no entry, so the
 * list can be empty and callers must be ready for that.
 */
#include "app/log_location.h"

#include "platform/module_path.h"
#include "platform/state_folder.h"

namespace halvex {

std::vector<std::string> LogPathCandidates() {
  std::vector<std::string> paths;
  const std::string separator(1, PathSeparator());
  const std::string executableFolder = ExecutableFolder();
  if (!executableFolder.empty()) paths.push_back(executableFolder + separator + "1.txt");

  const std::string stateFolder = UserStateFolder();
  if (!stateFolder.empty()) {
    paths.push_back(stateFolder + separator + "halvex-update" + separator + "1.txt");
  }
  return paths;
}

}  // namespace halvex
