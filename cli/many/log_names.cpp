/*
 * Builds the log paths of a run and keeps it from using one twice. LogPathFor makes a name,
 * FreeLogPath alters it until neither the run nor the disk has it, and FirstFreeLogNumber scans a
 * folder for the next station number. Failed filesystem calls are not reported from here.
 */
#include "cli/many/log_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "cli/devices/device_identity.h"

namespace halvex {

namespace {

std::filesystem::path PathOf(const std::string& text) {
  // Goes through u8string so that the text is read as UTF-8, not in the platform's narrow
  // encoding.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

bool Exists(const std::string& path) {
  std::error_code ignored;  // what cannot be looked at is not taken: creating the log says why
  return std::filesystem::exists(PathOf(path), ignored);
}

// N of a file named N-NAME.txt, or 0.
uint32_t StationNumber(const std::string& name) {
  const size_t dash = name.find('-');
  // At most nine digits are accepted, so the number fits in 32 bits. `12-pad.txt` gives 12;
  // `-pad.txt` and `a1-pad.txt` give 0.
  if (dash == 0 || dash == std::string::npos || dash > 9 || !name.ends_with(".txt")) return 0;
  uint32_t number = 0;
  for (size_t i = 0; i < dash; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    number = number * 10 + static_cast<uint32_t>(name[i] - '0');
  }
  return number;
}

}  // namespace

void MakeLogFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ignored;  // an update that cannot create its log then says why
  std::filesystem::create_directories(PathOf(folder), ignored);
}

std::string LogPathFor(const std::string& folder, const std::string& prefix,
                       const std::string& device) {
  const std::string name = prefix + SafeFileName(StableDeviceIdentity(device)) + ".txt";
  return folder.empty() ? name : folder + "/" + name;
}

std::string LogFolderName(const std::string& folder) {
  return folder.empty() ? "the current folder" : folder;
}

std::string FreeLogPath(const std::string& path, std::set<std::string>& taken) {
  // Cuts off `.txt`, so `path` must end in it.
  const std::string stem = path.substr(0, path.size() - 4);
  std::string free = path;
  for (int n = 2; taken.contains(free) || Exists(free); ++n) {
    free = stem + "-" + std::to_string(n) + ".txt";
  }
  // Remembered because the file may not exist yet when the next name is asked for. Nothing here
  // locks the set, so calls that share it must not overlap.
  taken.insert(free);
  return free;
}

uint32_t FirstFreeLogNumber(const std::string& folder) {
  uint32_t highest = 0;
  std::error_code error;
  // A folder that cannot be opened gives an iterator already at its end, and so the result 1.
  for (std::filesystem::directory_iterator entry(PathOf(folder.empty() ? "." : folder), error), end;
       !error && entry != end; entry.increment(error)) {
    const std::u8string name = entry->path().filename().u8string();
    highest = std::max(highest, StationNumber(std::string(name.begin(), name.end())));
  }
  // Gaps are not filled: files numbered 1, 2 and 7 give 8.
  return highest + 1;
}

}  // namespace halvex
