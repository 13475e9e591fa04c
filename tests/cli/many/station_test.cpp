#include "cli/many/station.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controller/virtual_scenarios.h"
#include "tests/cli/flash_fixture.h"
#include "tests/cli/image_files.h"

namespace halvex::testing {
namespace {

// A virtual bus in virtual time that the test plugs controllers into and pulls them from.
class PluggableBus final : public DeviceBus {
 public:
  explicit PluggableBus(Clock& clock) : wire(clock) {}
  HidTransport& Transport() override { return wire; }

  VirtualHidTransport wire;
};

class StationTest : public CliFlash {
 protected:
  StationTest() {
    auto bus = std::make_unique<PluggableBus>(clock);
    wire = &bus->wire;
    buses = std::make_unique<ControllerBuses>(std::move(bus));
    settings.job = {imagePath, ReadPace::kFast};
    settings.logFolder = dir.Path("logs");
    ImageFacts facts;
    EXPECT_TRUE(snapshot.Take(imagePath, facts));
    station = std::make_unique<Station>(*buses, snapshot, settings, clock, console);
  }

  std::shared_ptr<VirtualController> Plug(const std::string& path,
                                          const std::string& scenario = "normal") {
    auto controller = MakeVirtualController(*FindVirtualScenario(scenario), path);
    wire->Plug(controller);
    return controller;
  }

  // A scan, then every update it started to its end. The updates run in virtual time; only
  // their threads are waited for.
  void ScanAndSettle() {
    station->Scan();
    while (station->Busy()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      station->Reap();
    }
  }

  // The update area as the controller should hold it once the image is written.
  std::vector<uint8_t> Written(const VirtualController& controller) const {
    const auto area = image.begin() + 28 + kUpdateStart;
    std::vector<uint8_t> flash = controller.Flash();
    flash.resize(static_cast<size_t>(image.end() - area));
    return flash;
  }
  std::vector<uint8_t> Area() const {
    return std::vector<uint8_t>(image.begin() + 28 + kUpdateStart, image.end());
  }

  VirtualClock clock;
  VirtualHidTransport* wire = nullptr;
  std::unique_ptr<ControllerBuses> buses;
  Console console{false};
  ImageSnapshot snapshot;
  Station::Settings settings;
  std::unique_ptr<Station> station;
};

// Controllers come and go over time: each plug is updated once, side by side with the others,
// a controller left plugged is not updated again, and the same one plugged again is.
TEST_F(StationTest, UpdatesEachPlugOnceAndAgainAfterAReplug) {
  const auto first = Plug("pad-a");
  const auto second = Plug("pad-b");
  ScanAndSettle();
  EXPECT_EQ(station->Counted().updated, 2u);
  EXPECT_EQ(Written(*first), Area());
  EXPECT_EQ(Written(*second), Area());

  first->MutableFlash().assign(first->MutableFlash().size(), 0xFF);
  ScanAndSettle();
  EXPECT_EQ(station->Counted().updated, 2u) << "a controller left plugged was updated again";
  EXPECT_NE(Written(*first), Area());

  wire->Unplug("pad-a");
  ScanAndSettle();
  wire->Plug(first);
  const auto third = Plug("pad-c");
  ScanAndSettle();
  EXPECT_EQ(station->Counted().updated, 4u);
  EXPECT_EQ(station->Counted().failed, 0u);
  EXPECT_EQ(Written(*first), Area());
  EXPECT_EQ(Written(*third), Area());

  // One log per update, numbered in the order they began.
  std::vector<std::string> devices;
  for (const JobResult& result : station->Ended()) {
    EXPECT_FALSE(result.failure) << result.device;
    EXPECT_FALSE(ReadFileBytes(result.log).empty()) << result.log;
    devices.push_back(result.log.substr(result.log.rfind('/') + 1));
  }
  std::sort(devices.begin(), devices.end());
  EXPECT_EQ(devices,
            (std::vector<std::string>{"1-pad-a.txt", "2-pad-b.txt", "3-pad-a.txt", "4-pad-c.txt"}));
}

// A controller of another type is skipped, once per plug and without a log, and counted
// apart; one that fails is counted as failed; neither stops the station.
TEST_F(StationTest, SkipsAWrongTypeAndCountsAFailure) {
  Plug("pad-wrong", "wrong-type");
  Plug("pad-bad", "crc-mismatch");
  Plug("pad-good");
  ScanAndSettle();
  ScanAndSettle();
  const Station::Count& count = station->Counted();
  EXPECT_EQ(count.updated, 1u);
  EXPECT_EQ(count.failed, 1u);
  EXPECT_EQ(count.skipped, 1u);
  for (const JobResult& result : station->Ended()) {
    if (result.device == "pad-wrong") {
      ASSERT_TRUE(result.failure);
      EXPECT_EQ(result.failure->name, "unsupported-type");
      EXPECT_TRUE(IsRefusal(result));
      EXPECT_EQ(result.log, "");
    }
    if (result.device == "pad-bad") {
      ASSERT_TRUE(result.failure);
      EXPECT_EQ(result.failure->name, "verify-mismatch");
    }
  }
  EXPECT_FALSE(station->Done());
  station->Close();
  EXPECT_TRUE(station->Done());
}

// With a count, the station takes no more controllers than updates remain to be made.
TEST_F(StationTest, TakesNoMoreThanItsCount) {
  settings.count = 2;
  station = std::make_unique<Station>(*buses, snapshot, settings, clock, console);
  Plug("pad-a");
  Plug("pad-b");
  const auto late = Plug("pad-c");
  ScanAndSettle();
  EXPECT_EQ(station->Counted().updated, 2u);
  EXPECT_TRUE(station->Done());
  EXPECT_NE(Written(*late), Area());
}

// A station into a folder that holds logs numbers on after them and leaves them as they were;
// a controller turned away by its type probe takes no number, so the numbers have no gap.
TEST_F(StationTest, NumbersOnAfterTheLogsThereWithoutGaps) {
  WriteBytes(settings.logFolder + "/3-pad-a.txt", {'o', 'l', 'd'});
  station = std::make_unique<Station>(*buses, snapshot, settings, clock, console);
  EXPECT_EQ(station->FirstLogNumber(), 4u);
  Plug("pad-wrong", "wrong-type");
  ScanAndSettle();
  Plug("pad-a");
  ScanAndSettle();
  Plug("pad-b");
  ScanAndSettle();
  std::vector<std::string> logs;
  for (const JobResult& result : station->Ended()) {
    if (!result.log.empty()) logs.push_back(result.log.substr(result.log.rfind('/') + 1));
  }
  EXPECT_EQ(logs, (std::vector<std::string>{"4-pad-a.txt", "5-pad-b.txt"}));
  EXPECT_EQ(ReadFileBytes(settings.logFolder + "/3-pad-a.txt"),
            (std::vector<uint8_t>{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace halvex::testing
