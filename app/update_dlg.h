#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/log_location.h"
#include "app/update_session.h"
#include "app/update_thread.h"
#include "hid/chid.h"
#include "hid/hid_transport.h"
#include "platform/clock.h"
#include "protocol/device_probe.h"
#include "protocol/run_state.h"
#include "protocol/update_engine.h"
#include "protocol/update_view.h"
#include "window/window_layer.h"

namespace halvex {

// A controller that the system lists but this user may not open: how to find such nodes and
// what the user has to do about it (a Linux front sets it; elsewhere it stays empty).
struct PermissionNotice {
  std::function<std::vector<std::string>()> inaccessibleControllers;
  std::u16string fixText;
  std::u16string fixInFewWords;  // for the status line
};

// The main dialog: start-up, drawing, device presence, the choice of an image and the update
// worker. It knows no window system: it talks to the window through DialogWindow, and the
// update reports to it through UpdateView.
class CUpdateDlg : public DialogHandler, public UpdateView {
 public:
  CUpdateDlg(DialogWindow& window, HidTransport& transport, Clock& clock, RunState& state,
             std::vector<std::string> logPaths = LogPathCandidates());
  // Stops a worker that still runs after its current exchange and waits for it, so that it
  // never reaches a destroyed dialog.
  ~CUpdateDlg() override;
  CUpdateDlg(const CUpdateDlg&) = delete;
  CUpdateDlg& operator=(const CUpdateDlg&) = delete;

  // DialogHandler
  bool OnInitDialog() override;
  void OnPaint() override;
  IconHandle OnQueryDragIcon() override;
  bool OnDeviceChange(uint32_t eventCode, uintptr_t eventData) override;
  void OnUsbUpdate() override;
  bool OnCloseRequest() override;

  // UpdateView, told by the worker: the button, the progress bar, the success box and label,
  // and the status line.
  void OnUpdateBegun() override;
  void OnProgress(uint32_t percent) override;
  void OnRefusedBeforeErase() override;
  void OnVerified() override;
  void OnPhase(const UpdatePhase& phase) override;

  void UpdateThreadProc();
  // Asks a found controller its type on the worker's thread and takes the answer back on the
  // dialog's thread: a silent controller holds the probe for two seconds, never the window.
  void ProbeDeviceType();
  // Once the modal run has ended: stops and waits for a worker that still runs, and tells an
  // update that completed although the user had asked to stop it.
  void AfterModalRun();

  CHid m_hid;
  IconHandle m_hIcon = nullptr;
  // The update's working state (the image head and the chunk being sent) is the engine's.
  CUpdateEngine m_engine;
  UpdateImage m_image;
  // The steps of an update that every front takes: the probe, the launch, the run.
  UpdateSession m_session;
  std::string m_strImagePath;
  CUpdateThread m_hUpdateThread;

  PermissionNotice m_permissionNotice;

 private:
  // CheckDevice; when it finds nothing, the status line says why and the permission notice
  // comes where it applies.
  bool CheckPresence();
  void StartupDeviceCheck();
  // True when a controller is listed that this user may not open.
  bool NoticeInaccessibleController();
  // What the worker leaves to the dialog: every end but a verified completion and a stop.
  void ShowEndNotice(const UpdateOutcome& outcome);
  // A failure's sentence followed by where the log is.
  std::u16string WithLogPlace(const Failure& failure) const;
  // The dialog's own notion of an update: from its start until its worker has ended, past
  // the moment the update clears its flag.
  bool UpdateWorkerRunning() const { return m_bUpdateWorker && m_hUpdateThread.IsRunning(); }
  void SetStatus(const std::u16string& text);
  // A new controller came: the success label and the bar's figure of the last attempt go.
  void ClearLastAttempt();
  // A removal left `foundBefore` - 1 or fewer of the controllers, at least one: the one kept
  // before was at `keptBefore`.
  void AfterOneOfSeveralLeft(const std::string& keptBefore, size_t foundBefore);
  // `alone` when the last presence check found one controller; with several, the line says
  // that only the first is updated.
  std::u16string KeptControllerStatus(const std::u16string& alone) const;
  void OnProbeResult(const ProbeResult& probe);
  // A notice is about a failure unless said otherwise.
  MessageBoxResult Notice(const std::u16string& text,
                          MessageBoxButtons buttons = MessageBoxButtons::kOk,
                          MessageBoxIcon icon = MessageBoxIcon::kError);

  DialogWindow& m_window;
  RunState& m_state;
  std::vector<std::string> m_logPaths;
  bool m_bPermissionNoticed = false;
  bool m_bStopAnswered = false;  // Yes to the close question
  // The dialog's thread's own: a probe runs on the worker, and a device came or went since it
  // began, so that its answer may be the last controller's.
  bool m_bProbing = false;
  bool m_bProbeAgain = false;
  // The dialog's thread's own: the worker started last runs an update, not a probe.
  bool m_bUpdateWorker = false;
  // The worker's own: the status line's text of the phase shown last, and how its last
  // update ended (read by the dialog's thread only after joining it).
  std::u16string m_phaseStatus;
  UpdateOutcome m_lastOutcome;
};

}  // namespace halvex
