#include "cli/many/run_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/devices/device_identity.h"

namespace halvex::testing {
namespace {

TEST(SafeFileName, KeepsWhatEverySystemTakesAndJoinsTheRest) {
  const struct {
    std::string text;
    std::string name;
  } cases[] = {
      {"/dev/hidraw3", "dev_hidraw3"},
      {"virtual:controller-2", "virtual_controller-2"},
      {R"(\\?\hid#vid_1209&pid_3208#7&2a5f&0&0000#{4d1e55b2-f16f})",
       "hid_vid_1209_pid_3208_7_2a5f_0_0000_4d1e55b2-f16f"},
      {"usb-1-1.2", "usb-1-1.2"},
      {"..", "device.."},
      {"///", "device"},
      {"", "device"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.text), c.name) << c.text;
}

JobResult Ended(ExitCode code) {
  JobResult result;
  if (code != ExitCode::kSuccess) result.failure = Failure{code, "x", {}, {}};
  return result;
}

// The run's code is its worst outcome's: a controller left with a flash that differs from the
// image outweighs one that stopped answering, and so on down to one not fully verified.
TEST(RunExitCode, IsTheWorstOutcomes) {
  const struct {
    std::vector<ExitCode> outcomes;
    ExitCode run;
  } cases[] = {
      {{ExitCode::kSuccess, ExitCode::kSuccess}, ExitCode::kSuccess},
      {{ExitCode::kSuccess, ExitCode::kHeadUnverified}, ExitCode::kHeadUnverified},
      {{ExitCode::kHeadUnverified, ExitCode::kNoController}, ExitCode::kNoController},
      {{ExitCode::kNoController, ExitCode::kBadInput}, ExitCode::kBadInput},
      {{ExitCode::kBadInput, ExitCode::kStopped, ExitCode::kSuccess}, ExitCode::kStopped},
      {{ExitCode::kControllerFailed, ExitCode::kStopped}, ExitCode::kControllerFailed},
      {{ExitCode::kVerifyFailed, ExitCode::kControllerFailed, ExitCode::kSuccess},
       ExitCode::kVerifyFailed},
      {{}, ExitCode::kNoController},
  };
  for (const auto& c : cases) {
    std::vector<JobResult> results;
    for (const ExitCode code : c.outcomes) results.push_back(Ended(code));
    EXPECT_EQ(RunExitCode(results), c.run) << results.size() << " outcomes";
  }
}

}  // namespace
}  // namespace halvex::testing
