/*
 * Holds a fixed table of named controller behaviours and builds controllers from it. Each entry
 * pairs settings with a list of faults; a caller looks one up by name and passes it to
 * MakeVirtualController, which arms a new controller accordingly. The table is built on first use
 * and stays unchanged afterwards.
 */
#include "controller/virtual_scenarios.h"

#include "protocol/command_frame.h"

namespace halvex {
namespace {

using Kind = VirtualFault::Kind;

VirtualControllerSettings Defaults() {
  return VirtualControllerSettings{};
}

VirtualControllerSettings WithType(uint16_t type) {
  VirtualControllerSettings settings;
  settings.deviceType = type;
  return settings;
}

// Affects erase answers only; all others keep the default latency of 0.
VirtualControllerSettings WithEraseTime(uint32_t ms) {
  VirtualControllerSettings settings;
  settings.eraseTimeMs = ms;
  return settings;
}

std::vector<VirtualScenario> MakeScenarios() {
  // Faults read kind, command, first, count, value. Chunks are numbered from 0 but occurrences
  // from 1, so chunk 100 is write 101, provided no earlier chunk was resent. Resends count as
  // well: "lost-ack" silences writes 101 to 104, and the fifth try, write 105, is answered. The
  // corrupt-block entries use count 0 because the query covering the block may come at any point;
  // the flip itself still happens once.
  return {
      {"normal", "answers everything at once, as a healthy controller does", Defaults(), {}},
      {"silent",
       "never answers: the dialog keeps its button disabled, and an update ends at the "
       "flash-information request",
       Defaults(),
       {{Kind::kSilent, 0, 1, 0, 0}}},
      {"wrong-type", "reports device type 0x2030, which is not supported", WithType(0x2030), {}},
      {"late-probe",
       "answers only the tenth type query",
       Defaults(),
       {{Kind::kSilent, CMD_QUERY_TYPE, 1, 9, 0}}},
      {"no-flash-info",
       "does not answer the flash-information request",
       Defaults(),
       {{Kind::kSilent, CMD_FLASH_INFO, 1, 0, 0}}},
      {"slow-erase", "takes 1.5 s to erase each unit", WithEraseTime(1500), {}},
      {"lost-ack",
       "loses the acknowledgement of chunk 100 four times; the update recovers",
       Defaults(),
       {{Kind::kSilent, CMD_WRITE_DATA, 101, 4, 0}}},
      {"lost-acks",
       "stops acknowledging from chunk 100 on; the transfer fails",
       Defaults(),
       {{Kind::kSilent, CMD_WRITE_DATA, 101, 0, 0}}},
      {"late-answers",
       "answers chunk 50 after 300 ms, so the answer lands in a later read",
       Defaults(),
       {{Kind::kLate, CMD_WRITE_DATA, 51, 1, 300}}},
      {"stale-answers",
       "sends a stale erase answer before each of the first 20 chunk answers",
       Defaults(),
       {{Kind::kStaleFirst, CMD_WRITE_DATA, 1, 20, CMD_ERASE}}},
      {"wrong-lead",
       "answers the first chunk with wrong lead bytes",
       Defaults(),
       {{Kind::kWrongLead, CMD_WRITE_DATA, 1, 1, 0x06}}},
      {"crc-mismatch",
       "holds a flipped byte in block 2, so the check fails",
       Defaults(),
       {{Kind::kCorruptBlock, CMD_BLOCK_CRC, 1, 0, 2}}},
      {"crc-mismatch-head",
       "holds a flipped byte in block 0, found after the head is saved",
       Defaults(),
       {{Kind::kCorruptBlock, CMD_BLOCK_CRC, 1, 0, 0}}},
      {"no-save-head",
       "does not answer the save-head request; blocks 0 and 1 go unchecked",
       Defaults(),
       {{Kind::kSilent, CMD_SAVE_HEAD, 1, 0, 0}}},
      {"unplug-erase",
       "is unplugged at the second erase unit",
       Defaults(),
       {{Kind::kUnplug, CMD_ERASE, 2, 1, 0}}},
      {"unplug-transfer",
       "is unplugged at chunk 200 of the transfer",
       Defaults(),
       {{Kind::kUnplug, CMD_WRITE_DATA, 201, 1, 0}}},
      {"unplug-verify",
       "is unplugged at the first block check",
       Defaults(),
       {{Kind::kUnplug, CMD_BLOCK_CRC, 1, 1, 0}}},
  };
}

}  // namespace

const std::vector<VirtualScenario>& VirtualScenarios() {
  // Initialised once, even with several threads calling, and const from then on, so pointers into
  // it stay valid.
  static const std::vector<VirtualScenario> scenarios = MakeScenarios();
  return scenarios;
}

// Needs an exact, case-sensitive match; an unknown name gives null, which the caller must check
// before dereferencing.
const VirtualScenario* FindVirtualScenario(std::string_view name) {
  for (const VirtualScenario& scenario : VirtualScenarios()) {
    if (scenario.name == name) return &scenario;
  }
  return nullptr;
}

std::shared_ptr<VirtualController> MakeVirtualController(const VirtualScenario& scenario,
                                                         const std::string& path) {
  // Every call starts with erased flash, zero counters and unspent faults. Settings and faults are
  // copied, so runs of the same scenario do not affect each other.
  auto controller = std::make_shared<VirtualController>(scenario.settings, path);
  for (const VirtualFault& fault : scenario.faults) controller->AddFault(fault);
  return controller;
}

}  // namespace halvex
