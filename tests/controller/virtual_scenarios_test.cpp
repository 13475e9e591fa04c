/*
 * Runs each virtual scenario through a whole update against a virtual controller and compares the
 * exit with a table kept in the test. Every scenario is repeated at two answer latencies, and at
 * each latency the run is handed to a pace comparison that must find no difference. Each run
 * builds its own rig, adds the faults before connecting, chooses an image and only then starts the
 * update. A completed exit is checked against the controller's flash as well.
 */
#include "controller/virtual_scenarios.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/pace_comparison.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::UpdateRig;

TEST(VirtualScenariosTest, EveryScenarioEndsTheUpdateAsItsDescriptionPromisesInEitherPace) {
  const std::map<std::string, UpdateExit> expected = {
      {"normal", UpdateExit::kCompleted},
      {"silent", UpdateExit::kNoFlashInfo},
      {"wrong-type", UpdateExit::kCompleted},  // the update itself does not look at the type
      {"late-probe", UpdateExit::kCompleted},
      {"no-flash-info", UpdateExit::kNoFlashInfo},
      {"slow-erase", UpdateExit::kCompleted},
      {"lost-ack", UpdateExit::kCompleted},
      {"lost-acks", UpdateExit::kWriteFailed},
      {"late-answers", UpdateExit::kCompleted},
      {"stale-answers", UpdateExit::kCompleted},
      {"wrong-lead", UpdateExit::kCompleted},
      {"crc-mismatch", UpdateExit::kVerifyMismatch},
      {"crc-mismatch-head", UpdateExit::kVerifyMismatch},
      {"no-save-head", UpdateExit::kCompleted},
      {"unplug-erase", UpdateExit::kWriteFailed},
      {"unplug-transfer", UpdateExit::kWriteFailed},
      {"unplug-verify", UpdateExit::kVerifyNoAnswer},
  };
  // Equal sizes, together with the lookup of each name in the loop, mean that a scenario added on
  // one side only stops the test.
  ASSERT_EQ(VirtualScenarios().size(), expected.size());
  EXPECT_EQ(VirtualScenarios().front().name, "normal");

  for (const VirtualScenario& scenario : VirtualScenarios()) {
    SCOPED_TRACE(scenario.name);
    // Comparing addresses rather than names also catches two scenarios with the same name, as a
    // lookup can return only one of them.
    ASSERT_EQ(FindVirtualScenario(scenario.name), &scenario);
    ASSERT_EQ(expected.count(scenario.name), 1u);
    // As the scenario says, and as a controller polled every millisecond answers.
    for (const uint32_t latency : {0u, 1u}) {
      SCOPED_TRACE("answers after " + std::to_string(latency) + " ms");
      VirtualControllerSettings settings = scenario.settings;
      settings.answerLatencyMs = latency;
      const auto runInPace = [&](ReadPace pace) {
        SCOPED_TRACE(ReadPaceName(pace));
        UpdateRig rig(settings, pace);
        for (const VirtualFault& fault : scenario.faults) rig.controller->AddFault(fault);
        rig.Connect();
        SampleImageSpec image;
        // Sized from updateStart, so a scenario may move the start: 0x5000 would give 0x15000.
        image.fileContent = settings.updateStart + 0x10000;
        rig.ChooseImage(image);
        const UpdateOutcome outcome = rig.Run();
        EXPECT_EQ(outcome.exit, expected.at(scenario.name));
        // Success is never claimed unless the flash holds the image.
        if (outcome.exit == UpdateExit::kCompleted) {
          const auto area = testing::UpdateArea(rig.image, settings.updateStart, image.fileContent);
          // The length comes from the area alone, so Flash() must hold at least that many bytes;
          // its first byte pairs with the first byte of the area.
          EXPECT_TRUE(std::equal(area.begin(), area.end(), rig.controller->Flash().begin()));
        }
        return testing::TraceOf(rig, outcome);
      };
      // Every scenario leaves the same log and ending in either pace.
      EXPECT_EQ(testing::PaceDifference(runInPace), "");
    }
  }
  EXPECT_EQ(FindVirtualScenario("no-such-scenario"), nullptr);
}

}  // namespace
}  // namespace halvex
