/*
 * Lists the controllers in update mode and asks each one that opens for its type. RunListCommand
 * goes through the buses, sorts the matching interfaces into `controllers` and `unopenable`, and
 * notes a problem for a named device that gave no match. ListJson or PrintList then shows the
 * three lists, and the exit code is taken from the problems first, then from whether a controller
 * was opened.
 */
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/controller_type.h"
#include "app/exit_code.h"
#include "app/text_format.h"
#include "cli/commands/commands.h"
#include "cli/devices/device_bus.h"
#include "cli/devices/one_interface_transport.h"
#include "cli/many/controller_buses.h"
#include "cli/views/failure.h"
#include "cli/views/json_object.h"
#include "hid/controller_id.h"
#include "protocol/device_probe.h"

namespace halvex {

namespace {

struct Listed {
  std::string path;
  std::optional<uint16_t> type;  // null: the controller did not answer
};

// An interface with the controller's ids that failed the check; it is shown with a reason instead
// of being dropped.
struct Unopenable {
  std::string path;
  bool denied = false;  // a matter of permissions, which the udev rule fixes
};

constexpr const char* kHeldElsewhere = "cannot be opened (another program may hold it)";
constexpr const char* kDenied = "this user may not open it";

JsonObject ListJson(const std::vector<Listed>& controllers,
                    const std::vector<Unopenable>& unopenable, const std::string& fix,
                    const std::vector<Failure>& problems) {
  std::vector<JsonObject> controllerJson;
  for (const Listed& controller : controllers) {
    JsonObject json;
    json.String("path", controller.path)
        .String("usbId", UsbId(CONTROLLER_VID, kControllerPid))
        .Number("vendorId", CONTROLLER_VID)
        .Number("productId", kControllerPid);
    if (controller.type) {
      json.Number("deviceType", *controller.type);
    } else {
      json.Null("deviceType");
    }
    // `has_value()` is tested before the type is read, so a controller that did not answer has a
    // null `deviceType` and is reported as unsupported.
    controllerJson.push_back(json.Bool(
        "supported", controller.type.has_value() && IsSupportedDeviceType(*controller.type)));
  }
  std::vector<JsonObject> unopenableJson;
  for (const Unopenable& item : unopenable) {
    JsonObject json;
    json.String("path", item.path).String("reason", item.denied ? kDenied : kHeldElsewhere);
    // Only a denied interface carries `fix`; changing permissions would not help with one that
    // could not be opened for another reason.
    if (item.denied) json.String("fix", fix);
    unopenableJson.push_back(json);
  }
  std::vector<JsonObject> problemJson;
  for (const Failure& problem : problems) problemJson.push_back(FailureJson(problem));
  return JsonObject()
      .Objects("controllers", controllerJson)
      .Objects("unopenable", unopenableJson)
      .Objects("problems", problemJson);
}

void PrintList(const std::vector<Listed>& controllers, const std::vector<Unopenable>& unopenable,
               const std::string& fix, const std::vector<Failure>& problems) {
  // Problems go to stderr and the list to stdout, so piped output holds no failure text.
  for (const Failure& problem : problems) {
    std::fprintf(stderr, "%s\n", FailureTextUtf8(problem).c_str());
  }
  if (controllers.empty() && problems.empty()) {
    std::printf("No controller in update mode is present.\n");
  }
  const std::string usbId = UsbId(CONTROLLER_VID, kControllerPid);
  for (const Listed& controller : controllers) {
    std::string type = "no answer to the type query";
    if (controller.type) {
      type = "device type " + HexId(*controller.type) +
             (IsSupportedDeviceType(*controller.type) ? ", supported" : ", not supported");
    }
    std::printf("%s  %s  %s\n", controller.path.c_str(), usbId.c_str(), type.c_str());
  }
  // The fix is the same text for all denied interfaces, so it is printed once, after the list.
  bool anyDenied = false;
  for (const Unopenable& item : unopenable) {
    std::printf("%s  %s  %s\n", item.path.c_str(), usbId.c_str(),
                item.denied ? kDenied : kHeldElsewhere);
    anyDenied = anyDenied || item.denied;
  }
  if (anyDenied) std::printf("%s\n", fix.c_str());
}

}  // namespace

int RunListCommand(const Arguments& arguments) {
  ControllerBuses buses(arguments.devices);
  std::vector<Listed> controllers;
  std::vector<Unopenable> unopenable;
  std::vector<Failure> problems;
  std::string fix;
  for (const ControllerBuses::NamedBus& named : buses.Buses()) {
    DeviceBus& bus = *named.bus;
    std::vector<HidInterfaceInfo> interfaces;
    bus.Transport().Enumerate(interfaces);
    // Read once per bus, before the interfaces are tried, and later matched by exact path.
    const std::vector<std::string> denied = bus.DeniedInterfaces();
    bool any = false;
    for (const HidInterfaceInfo& info : interfaces) {
      if (info.vendorId != CONTROLLER_VID || info.productId != kControllerPid) continue;
      // Set before the interface is opened: a controller that is present but cannot be opened
      // still counts as a match, so its bus is not also reported as a bad device.
      any = true;
      // The ordinary search, narrowed to this interface, checks it as the dialog would.
      OneInterfaceTransport keyhole(bus.Transport(), info.path);
      CHid hid(keyhole);
      if (hid.CheckDevice()) {
        // The type is asked through the same `hid` that has just passed the check. It lasts for
        // one pass of the loop, so each interface starts with a fresh one.
        controllers.push_back({info.path, QueryControllerType(hid)});
      } else {
        const bool isDenied = std::find(denied.begin(), denied.end(), info.path) != denied.end();
        unopenable.push_back({info.path, isDenied});
      }
    }
    // The first bus with a fix to offer supplies the text for the whole list.
    if (fix.empty()) fix = bus.AccessFix();
    // A --device that names no device at all is the user's mistake, not an absent controller.
    if (any || named.named.empty()) continue;
    // Reached only for a named device without a matching interface. If the bus finds no fault with
    // the name, the device is simply absent and no problem is added.
    if (const std::optional<DeviceFault> fault = bus.NamedDeviceFault()) {
      problems.push_back(Untitled(BadDevice(named.named, *fault)));
    }
  }

  if (arguments.json) {
    std::printf("%s\n", ListJson(controllers, unopenable, fix, problems).Text().c_str());
  } else {
    PrintList(controllers, unopenable, fix, problems);
  }
  // A problem outranks the controllers found: with one good device and one bad name, the good one
  // is still listed but the exit code is the bad name's.
  if (!problems.empty()) return ToInt(problems.front().code);
  // Interfaces that could not be opened do not count, so a run that met only those ends with
  // `kNoController`.
  return ToInt(controllers.empty() ? ExitCode::kNoController : ExitCode::kSuccess);
}

}  // namespace halvex
