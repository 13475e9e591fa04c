#pragma once

namespace halvex {

// What halvex-flash tells the calling script; --help and the manual list the same table.
// Only kSuccess means that every block was compared with the image and matched.
enum class ExitCode : int {
  kSuccess = 0,
  kBadInput = 1,      // bad arguments, image or device: nothing that the controller could change
  kNoController = 2,  // none found, none appeared in time, or it cannot be opened
  kControllerFailed = 3,  // the controller refused or stopped answering
  kVerifyFailed = 4,      // a flash block differs from the image
  kStopped = 5,           // stopped with Ctrl-C, or asked to end (SIGTERM, SIGHUP, console closed)
  kHeadUnverified = 6,    // written, but blocks 0 and 1 were never compared: not fully verified
};

inline int ToInt(ExitCode code) {
  return static_cast<int>(code);
}

}  // namespace halvex
