#pragma once

#include <string>
#include <vector>

namespace halvex {

// Where the update log may go, in order of preference: "1.txt" beside the executable, where
// it has always been, then halvex-update/1.txt in the user's state folder for a program
// installed where the user cannot write. The second folder is made only when the log goes
// there.
std::vector<std::string> LogPathCandidates();

}  // namespace halvex
