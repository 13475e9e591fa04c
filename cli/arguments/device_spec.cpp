/*
 * Turns the text of one --device into a kind and the value that kind needs. The virtual
 * controller, the socket and the recording are recognised by their prefixes in turn, and any other
 * text that is not empty is taken as a device path of the system. Scenario names and recordings
 * are checked at once, whereas sockets and device paths are not opened here.
 */
#include "cli/arguments/device_spec.h"

#include <string_view>

#include "controller/virtual_scenarios.h"
#include "hid/report_recording.h"
#include "hid/transport_socket.h"

namespace halvex {

namespace {

constexpr std::string_view kVirtual = "virtual";
constexpr std::string_view kDefaultScenario = "normal";
// Holds its colon, unlike kVirtual, which may also stand alone.
constexpr std::string_view kReplay = "replay:";

std::string ScenarioNames() {
  std::string names;
  for (const VirtualScenario& scenario : VirtualScenarios()) {
    names += (names.empty() ? "" : ", ") + scenario.name;
  }
  return names;
}

}  // namespace

std::optional<DeviceSpec> ParseDeviceSpec(const std::string& text, std::string& error) {
  const std::string_view spec(text);
  if (spec == kVirtual)
    return DeviceSpec{DeviceSpec::Kind::kVirtual, std::string(kDefaultScenario), text};
  // The colon is required, so "virtualpad" falls through and becomes a device path. The size is
  // tested first to keep the index in range.
  if (spec.starts_with(kVirtual) && spec.size() > kVirtual.size() && spec[kVirtual.size()] == ':') {
    const std::string name(spec.substr(kVirtual.size() + 1));
    if (FindVirtualScenario(name) == nullptr) {
      error = "There is no virtual scenario '" + name + "'; the scenarios are " + ScenarioNames();
      return std::nullopt;
    }
    return DeviceSpec{DeviceSpec::Kind::kVirtual, name, text};
  }
  if (spec.starts_with(kSocketDevicePrefix)) {
    const std::string path(spec.substr(kSocketDevicePrefix.size()));
    if (path.empty()) {
      error = "--device socket: needs the path of the socket";
      return std::nullopt;
    }
    return DeviceSpec{DeviceSpec::Kind::kSocket, path, text};
  }
  if (spec.starts_with(kReplay)) {
    const std::string path(spec.substr(kReplay.size()));
    // Read whole now, so that a damaged or cut file is told before anything is sent.
    std::string problem;
    RecordingHeader header;
    // The header is dropped afterwards; CheckReplayImage opens the recording again once the image
    // path is known.
    if (!CheckRecording(path, header, problem)) {
      error = "--device replay: needs a recording made with --record; " +
              (path.empty() ? std::string("name its path") : "the file " + path + " " + problem);
      return std::nullopt;
    }
    return DeviceSpec{DeviceSpec::Kind::kReplay, path, text};
  }
  // Reached by `--device=`, which the word parser lets through as a given but empty value.
  if (spec.empty()) {
    error = "--device needs a device path, virtual[:SCENARIO], socket:PATH or replay:FILE";
    return std::nullopt;
  }
  return DeviceSpec{DeviceSpec::Kind::kSystemPath, text, text};
}

}  // namespace halvex
