#include "app/update_app.h"

#include <utility>

namespace halvex {

CUpdateApp::CUpdateApp(DialogWindow& window, HidTransport& transport, Clock& clock, RunState& state,
                       ReadPace pace, PermissionNotice permissionNotice)
    : m_window(window),
      m_transport(transport),
      m_clock(clock),
      m_state(state),
      m_pace(pace),
      m_permissionNotice(std::move(permissionNotice)) {}

bool CUpdateApp::InitInstance() {
  CUpdateDlg dlg(m_window, m_transport, m_clock, m_state);
  dlg.m_permissionNotice = m_permissionNotice;
  dlg.m_engine.SetReadPace(m_pace);
  // How the dialog was closed does not matter. Its end closes the controller's handles,
  // withdraws the device notifications and waits for a worker that still runs.
  m_window.DoModal(dlg);
  dlg.AfterModalRun();
  return false;
}

}  // namespace halvex
