#pragma once

#include "app/update_dlg.h"
#include "hid/hid_transport.h"
#include "platform/clock.h"
#include "protocol/read_schedule.h"
#include "protocol/run_state.h"
#include "window/window_layer.h"

namespace halvex {

// The application: runs the one main dialog modally on the window and transport that the
// front gives it, and ends when the dialog is closed.
class CUpdateApp {
 public:
  CUpdateApp(DialogWindow& window, HidTransport& transport, Clock& clock, RunState& state,
             ReadPace pace, PermissionNotice permissionNotice = {});

  // Returns false: the program ends when the dialog has gone.
  bool InitInstance();

 private:
  DialogWindow& m_window;
  HidTransport& m_transport;
  Clock& m_clock;
  RunState& m_state;
  ReadPace m_pace;
  PermissionNotice m_permissionNotice;
};

}  // namespace halvex
