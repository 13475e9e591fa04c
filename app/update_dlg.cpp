#include "app/update_dlg.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/failure.h"
#include "app/texts.h"
#include "app/update_launch.h"
#include "platform/module_path.h"
#include "platform/timer_resolution.h"
#include "platform/utf.h"
#include "protocol/device_probe.h"

namespace halvex {

namespace {

constexpr int kStopQuestionText = 2;

// The current directory is read into 256 characters; a longer one is left out, and the
// open-file dialog starts where it likes.
constexpr size_t kMaxInitialFolderLength = 255;

std::string InitialFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return {};
  const std::u8string utf8 = folder.u8string();
  std::string path(utf8.begin(), utf8.end());
  if (FromUtf8(path).size() > kMaxInitialFolderLength) return {};
  return path;
}

// What the dialog lets a user do about a log that cannot be created: the log's place is not
// theirs to choose here.
std::u16string LogAdvice() {
  return InUserLanguage(
      u"free some disk space, or make the program's folder writable, and try "
      u"again",
      u"请释放磁盘空间，或让程序所在的文件夹可写，然后重试");
}

}  // namespace

void CUpdateThread::Start(std::function<void()> body) {
  Join();
  m_running.store(true);
  m_thread = std::thread([this, body = std::move(body)] {
    body();
    m_running.store(false);
  });
}

void CUpdateThread::Join() {
  if (m_thread.joinable()) m_thread.join();
}

CUpdateDlg::CUpdateDlg(DialogWindow& window, HidTransport& transport, Clock& clock, RunState& state,
                       std::vector<std::string> logPaths)
    : m_hid(transport),
      m_engine(m_hid, state, clock, *this),
      m_window(window),
      m_state(state),
      m_logPaths(std::move(logPaths)) {
  m_hIcon = m_window.LoadIcon(IDR_MAINFRAME);
}

CUpdateDlg::~CUpdateDlg() {
  // Also covers a worker that had not yet marked the update as running when the dialog
  // closed without asking.
  m_engine.RequestStop();
  m_hUpdateThread.Join();
}

bool CUpdateDlg::OnInitDialog() {
  m_window.SetIcon(m_hIcon, true);
  m_window.SetIcon(m_hIcon, false);

  if (!UiLanguageIsChinese()) {
    m_window.SetWindowText(IDC_HINT, kEnglishInstructions);
  } else {
    m_window.SetWindowText(IDC_SUCCESS_LABEL, kChineseSuccessLabel);
  }
  m_window.ShowWindow(IDC_SUCCESS_LABEL, false);

  m_window.SetProgressRange(0, 100);
  m_window.SetProgressPos(0);

  // The first presence check registers this sink for device notifications.
  m_hid.m_hNotifyWnd = &m_window.DeviceEvents();
  StartupDeviceCheck();

  m_window.SetWindowText(kDialogItself, LoadText(kTitleText));
  return true;
}

void CUpdateDlg::OnPaint() {
  if (!m_window.IsIconic()) {
    m_window.DefaultPaint();
    return;
  }
  int width = 0;
  int height = 0;
  m_window.GetClientSize(width, height);
  int iconWidth = 0;
  int iconHeight = 0;
  m_window.GetSystemIconSize(iconWidth, iconHeight);
  m_window.PaintIcon(m_hIcon, (width - iconWidth + 1) / 2, (height - iconHeight + 1) / 2);
}

IconHandle CUpdateDlg::OnQueryDragIcon() {
  return m_hIcon;
}

bool CUpdateDlg::CheckPresence() {
  if (m_hid.CheckDevice()) return true;
  NoticeInaccessibleController();
  return false;
}

void CUpdateDlg::StartupDeviceCheck() {
  // The template creates the button enabled, and the probe can only enable it: disabled first,
  // an unsupported or silent controller at start cannot be flashed, just as after a re-plug.
  m_window.EnableWindow(IDC_USB_UPDATE, false);
  if (CheckPresence()) ProbeDeviceType();
}

void CUpdateDlg::ProbeDeviceType() {
  CDeviceProbe(m_hid, m_state, *this).ProbeDeviceType();
}

bool CUpdateDlg::OnDeviceChange(uint32_t eventCode, uintptr_t /*eventData*/) {
  // Only the low 16 bits name the event. Any HID interface coming or going leads here, so
  // presence is decided by searching again, never by the event itself.
  switch (eventCode & 0xFFFF) {
    case kDbtDevNodesChanged:
      if (!CheckPresence()) {
        m_window.EnableWindow(IDC_USB_UPDATE, false);
        m_window.SetWindowText(kDialogItself, LoadText(kTitleText));
      }
      break;
    case kDbtDeviceArrival:
      // While a worker lives, the channel and the run state are its own: an arrival then
      // neither clears the flag nor probes. Once it has ended, a flag that a failed update
      // left set is cleared, so that re-plugging makes the controller usable again.
      if (CheckPresence() && !m_hUpdateThread.IsRunning()) {
        m_state.g_bUpdating.store(0);
        ProbeDeviceType();
      }
      break;
    case kDbtDeviceRemoveComplete:
      if (!CheckPresence()) {
        m_window.EnableWindow(IDC_USB_UPDATE, false);
        OutputDebugText(LoadText(kTitleText));
        m_window.SetWindowText(kDialogItself, LoadText(kTitleText));
      }
      break;
    default:
      break;
  }
  return true;
}

void CUpdateDlg::OnUsbUpdate() {
  // The image and the log belong to the worker until it ends.
  if (m_hUpdateThread.IsRunning()) return;

  OpenFileRequest request;
  request.filterName = InUserLanguage(u"Firmware image (*.dat)", u"固件文件 (*.dat)");
  request.filterPattern = u"*.dat";
  request.allFilesName = InUserLanguage(u"All files (*.*)", u"所有文件 (*.*)");
  request.defaultExtension = u"*.*";
  m_window.ShowWindow(IDC_SUCCESS_LABEL, false);
  request.initialFolder = InitialFolder();
  const std::optional<std::string> chosen = m_window.GetOpenFileName(request);
  if (!chosen) return;
  m_strImagePath = *chosen;

  const LaunchOutcome launch =
      PrepareUpdate(m_state, m_strImagePath, m_logPaths, m_engine.m_header);
  switch (launch.result) {
    case LaunchResult::kReady:
      m_hUpdateThread.Start([this] { UpdateThreadProc(); });
      break;
    case LaunchResult::kImageShorterThanHead:
      Notice(FailureText(ImageShorterThanHead()));
      break;
    case LaunchResult::kImageTruncated:
      Notice(FailureText(ImageBodyTruncated(launch.bodyBytes, m_engine.m_header.fileContent)));
      break;
    case LaunchResult::kNotFirmwareImage:
      Notice(FailureText(ImageNotFirmware(m_engine.m_header)));
      break;
    case LaunchResult::kLogNotCreated:
      Notice(FailureText(LogNotCreated(launch.logAttempts, LogAdvice())));
      break;
    case LaunchResult::kImageNotOpened:
      Notice(FailureText(ImageNotOpened(m_strImagePath, launch.fileError, launch.systemErrorCode)));
      break;
  }
}

void CUpdateDlg::UpdateThreadProc() {
  if (m_state.g_bUpdating.load()) return;
  UpdateOutcome outcome;
  {
    // Only while the update paces its chunks, not while a message box waits for the user.
    const ScopedTimerResolution fineSleeps;
    outcome = m_engine.RunUpdate();
  }
  if (outcome.exit == UpdateExit::kCompleted || outcome.exit == UpdateExit::kStopped) return;
  // Shown by the dialog once this worker has ended: while the notice is open the user re-plugs
  // the controller, and that arrival must find no worker running to make it usable again.
  m_window.Post([this, outcome] { ShowFailureNotice(outcome); });
}

bool CUpdateDlg::OnCloseRequest() {
  if (m_hUpdateThread.IsRunning() && m_state.g_bUpdating.load()) {
    // A flash cut short leaves the controller without complete firmware.
    if (Notice(LoadText(kStopQuestionText), MessageBoxButtons::kYesNo, MessageBoxIcon::kQuestion) !=
        MessageBoxResult::kYes) {
      return false;
    }
    m_engine.RequestStop();
  }
  return true;
}

void CUpdateDlg::EnableUpdateButton(bool enable) {
  m_window.EnableWindow(IDC_USB_UPDATE, enable);
}

void CUpdateDlg::SetProgress(uint32_t position) {
  m_window.SetProgressPos(static_cast<int>(position));
}

void CUpdateDlg::ShowSuccessLabel() {
  m_window.ShowWindow(IDC_SUCCESS_LABEL, true);
}

void CUpdateDlg::ShowSuccessMessage() {
  m_window.MessageBox(SuccessMessage(), LoadText(kTitleText), MessageBoxButtons::kOk,
                      MessageBoxIcon::kInformation);
}

MessageBoxResult CUpdateDlg::Notice(const std::u16string& text, MessageBoxButtons buttons,
                                    MessageBoxIcon icon) {
  return m_window.MessageBox(text, LoadText(kTitleText), buttons, icon);
}

void CUpdateDlg::ShowFailureNotice(const UpdateOutcome& outcome) {
  // Asked now rather than by the worker: an unplugged controller is told from a silent one.
  const bool present = m_hid.CheckDevice();
  Notice(FailureText(UpdateFailure(outcome, m_engine.m_header, present)) + u"\n" +
         LogLocationSentence(m_state.g_strLogPath));
}

void CUpdateDlg::NoticeInaccessibleController() {
  if (m_bPermissionNoticed || !m_permissionNotice.inaccessibleControllers) return;
  const std::vector<std::string> nodes = m_permissionNotice.inaccessibleControllers();
  if (nodes.empty()) return;
  m_bPermissionNoticed = true;
  std::u16string text = m_permissionNotice.fixText + u"\n";
  for (const std::string& node : nodes) text += u"\n" + FromUtf8(node);
  // Shown once the dialog is on the screen, not from within a device check.
  m_window.Post([this, text] { Notice(text, MessageBoxButtons::kOk, MessageBoxIcon::kWarning); });
}

}  // namespace halvex
