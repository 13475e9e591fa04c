#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace halvex {

// Where the logs of a run of several updates go. A run never replaces a file: a folder that
// already holds logs keeps them, and this run's logs take the next free numbers.

// Makes the folder of the logs of a run, when it is missing, before the updates start: side by
// side, each would make it and all but the first would fail.
void MakeLogFolder(const std::string& folder);

// The log of the controller at `device` in `folder` (the current one when empty):
// the device's stable identity made safe as a file name, after `prefix`.
std::string LogPathFor(const std::string& folder, const std::string& prefix,
                       const std::string& device);

// The folder as the run's first lines name it.
std::string LogFolderName(const std::string& folder);

// `path` (NAME.txt) when neither this run (`taken`) nor the folder has it yet, else the first of
// NAME-2.txt, NAME-3.txt, ... that is free; taken from then on.
std::string FreeLogPath(const std::string& path, std::set<std::string>& taken);

// The first station number after every N of the N-NAME.txt files in `folder`: 1 for a folder
// without any.
uint32_t FirstFreeLogNumber(const std::string& folder);

}  // namespace halvex
