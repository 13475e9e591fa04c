#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/log_location.h"
#include "hid/chid.h"
#include "hid/hid_transport.h"
#include "platform/clock.h"
#include "platform/window_layer.h"
#include "protocol/run_state.h"
#include "protocol/update_engine.h"
#include "protocol/update_view.h"

namespace halvex {

// The update worker. The dialog's thread must be able to ask whether the worker it started
// last still runs without waiting for it, so the thread carries a flag that it clears as its
// very last act.
class CUpdateThread {
 public:
  CUpdateThread() = default;
  ~CUpdateThread() { Join(); }
  CUpdateThread(const CUpdateThread&) = delete;
  CUpdateThread& operator=(const CUpdateThread&) = delete;

  // Starts `body` on a new thread. The previous worker must have ended; it is joined here.
  void Start(std::function<void()> body);
  // Exists and has not ended.
  bool IsRunning() const { return m_running.load(); }
  // Waits for the worker, if there is one, to end.
  void Join();

 private:
  std::thread m_thread;
  std::atomic<bool> m_running{false};
};

// A controller that the system lists but this user may not open: how to find such nodes and
// what the user has to do about it (a Linux front sets it; elsewhere it stays empty).
struct PermissionNotice {
  std::function<std::vector<std::string>()> inaccessibleControllers;
  std::u16string fixText;
};

// The main dialog: start-up, drawing, device presence, the choice of an image and the update
// worker. It knows no window system: it talks to the window through DialogWindow, and the
// update and the type probe report to it through UpdateView.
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

  // UpdateView: called by the worker and by the probe.
  void EnableUpdateButton(bool enable) override;
  void SetProgress(uint32_t position) override;
  void ShowSuccessLabel() override;
  void ShowSuccessMessage() override;

  void UpdateThreadProc();
  void ProbeDeviceType();

  CHid m_hid;
  IconHandle m_hIcon = nullptr;
  // The update's working state (the image head and the chunk being sent) is the engine's.
  CUpdateEngine m_engine;
  std::string m_strImagePath;
  CUpdateThread m_hUpdateThread;

  PermissionNotice m_permissionNotice;

 private:
  // CheckDevice, and the permission notice when it finds nothing.
  bool CheckPresence();
  void StartupDeviceCheck();
  void NoticeInaccessibleController();
  void ShowFailureNotice(const UpdateOutcome& outcome);
  // A notice is about a failure unless said otherwise.
  MessageBoxResult Notice(const std::u16string& text,
                          MessageBoxButtons buttons = MessageBoxButtons::kOk,
                          MessageBoxIcon icon = MessageBoxIcon::kError);

  DialogWindow& m_window;
  RunState& m_state;
  std::vector<std::string> m_logPaths;
  bool m_bPermissionNoticed = false;
};

}  // namespace halvex
