#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/update_session.h"
#include "controller/virtual_controller.h"
#include "hid/chid.h"
#include "hid/hid_transport.h"
#include "protocol/read_schedule.h"
#include "protocol/run_state.h"
#include "protocol/update_engine.h"
#include "web/chosen_image.h"
#include "web/page_view.h"

namespace halvex {

// What the page does with the controller, one step per call from its script: the bus it
// looks on, the search and type probe that gate the update, and one update at a time. The
// steps and their results are every front's (app/update_session.h); the page's script only
// wires its elements to them. After an update the controller serves again only once it has
// been plugged in anew, as in the dialog.
class PageSession final : public DeviceChangeSink {
 public:
  enum class Connection {
    kNone,            // no controller among the devices the page may use
    kUnsupported,     // one that gives no supported type (reported)
    kReady,           // found and probed: the update may start
    kNotOpenable,     // one is there, but the system does not let the browser open it
    kAwaitingReplug,  // an update ended with the button taken away: a new plug gives it back
  };

  // The controllers the user has granted the page, through WebHID.
  PageSession();
  // The built-in virtual controller of a scenario instead; null for an unknown scenario.
  static std::unique_ptr<PageSession> WithVirtualController(std::string_view scenario);

  // Looks for the controller and asks its type. The probe's failure is reported; none found
  // is a state, not a failure: the page waits for one.
  Connection Connect();
  Connection State() const { return m_connection; }

  // One update of the chosen image, read through one File over its bytes, the log written to
  // logPath, after a Connect that found a supported controller. Returns the exit code
  // halvex-flash gives for it; the result is reported either way. A call while an update
  // runs returns at once with -1.
  int Update(ChosenImage& image, const std::string& logPath, ReadPace pace);
  bool Updating() const { return m_state.g_bUpdating.load() != 0; }

  // An arrival of any device is what the controller's new plug looks like, as in the dialog.
  void PostDeviceChange(uint32_t eventCode) override;

 private:
  explicit PageSession(std::unique_ptr<HidTransport> transport);
  // A device with the controller's ids is listed, whether or not it opens.
  bool ControllerListed();

  std::unique_ptr<HidTransport> m_transport;
  CHid m_hid;
  RunState m_state;
  PageView m_view;
  CUpdateEngine m_engine;
  UpdateImage m_image{m_state};
  UpdateSession m_session{m_hid, m_state, m_engine, m_image};
  Connection m_connection = Connection::kNone;
};

}  // namespace halvex
