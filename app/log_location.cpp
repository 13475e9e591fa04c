#include "app/log_location.h"

#include <filesystem>
#include <system_error>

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
    const std::string folder = stateFolder + separator + "halvex-update";
    std::error_code ignored;  // a folder that cannot be made shows as a log that cannot be
    std::filesystem::create_directories(std::filesystem::u8path(folder), ignored);  // created
    paths.push_back(folder + separator + "1.txt");
  }
  return paths;
}

}  // namespace halvex
