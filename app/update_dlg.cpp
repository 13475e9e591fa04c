#include "app/update_dlg.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/texts.h"
#include "app/update_launch.h"
#include "platform/module_path.h"
#include "platform/timer_resolution.h"
#include "platform/utf.h"
#include "protocol/device_probe.h"

namespace halvex {

namespace {

constexpr int kStopQuestionText = 2;
constexpr int kFileTypeText = 3;
constexpr int kUpdateFailedText = 7;
constexpr int kControllerSilentText = 11;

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

// The exits after which the controller had stopped answering, as opposed to an image or a
// flash that did not fit.
bool ControllerStoppedAnswering(UpdateExit exit) {
  return exit == UpdateExit::kNoFlashInfo || exit == UpdateExit::kWriteFailed ||
         exit == UpdateExit::kVerifyNoAnswer;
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
  if (!CheckPresence()) {
    m_window.EnableWindow(IDC_USB_UPDATE, false);
    return;
  }
  // Without a supported answer the button keeps the template's enabled state.
  ProbeDeviceType();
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
  request.filterName = LoadText(kFileTypeText) + u"(*.dat)";
  request.filterPattern = u"*.dat";
  request.defaultExtension = u"*.*";
  m_window.ShowWindow(IDC_SUCCESS_LABEL, false);
  request.initialFolder = InitialFolder();
  const std::optional<std::string> chosen = m_window.GetOpenFileName(request);
  if (!chosen) return;
  m_strImagePath = *chosen;

  switch (PrepareUpdate(m_state, m_strImagePath, m_logPaths, m_engine.m_header)) {
    case LaunchResult::kReady:
      m_hUpdateThread.Start([this] { UpdateThreadProc(); });
      break;
    case LaunchResult::kImageShorterThanHead:
      Notice(kFileMismatch);
      break;
    case LaunchResult::kLogNotCreated:
      Notice(LogNotCreatedText());
      break;
    case LaunchResult::kImageNotOpened:
      break;
  }
}

void CUpdateDlg::UpdateThreadProc() {
  if (m_state.g_bUpdating.load()) return;
  UpdateExit exit;
  {
    // Only while the update paces its chunks, not while a message box waits for the user.
    const ScopedTimerResolution fineSleeps;
    exit = m_engine.RunUpdate().exit;
  }
  if (exit != UpdateExit::kCompleted && exit != UpdateExit::kStopped) ShowFailureNotice(exit);
}

bool CUpdateDlg::OnCloseRequest() {
  if (m_hUpdateThread.IsRunning() && m_state.g_bUpdating.load()) {
    // A flash cut short leaves the controller without complete firmware.
    if (Notice(LoadText(kStopQuestionText), MessageBoxButtons::kYesNo) != MessageBoxResult::kYes) {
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
  m_window.MessageBox(SuccessMessage(), LoadText(kTitleText), MessageBoxButtons::kOk);
}

MessageBoxResult CUpdateDlg::Notice(const std::u16string& text, MessageBoxButtons buttons) {
  return m_window.MessageBox(text, LoadText(kTitleText), buttons);
}

void CUpdateDlg::ShowFailureNotice(UpdateExit exit) {
  const int text = ControllerStoppedAnswering(exit) ? kControllerSilentText : kUpdateFailedText;
  Notice(LoadText(text) + u"\n" + FromUtf8(m_state.g_strLogPath));
}

void CUpdateDlg::NoticeInaccessibleController() {
  if (m_bPermissionNoticed || !m_permissionNotice.inaccessibleControllers) return;
  const std::vector<std::string> nodes = m_permissionNotice.inaccessibleControllers();
  if (nodes.empty()) return;
  m_bPermissionNoticed = true;
  std::u16string text = m_permissionNotice.fixText + u"\n";
  for (const std::string& node : nodes) text += u"\n" + FromUtf8(node);
  // Shown once the dialog is on the screen, not from within a device check.
  m_window.Post([this, text] { Notice(text); });
}

std::u16string CUpdateDlg::LogNotCreatedText() const {
  if (m_logPaths.empty()) return u"The update log could not be created: no folder is known for it.";
  std::u16string text = u"The update log could not be created at ";
  for (size_t i = 0; i < m_logPaths.size(); ++i) {
    if (i > 0) text += u" or at ";
    text += FromUtf8(m_logPaths[i]);
  }
  return text + u".";
}

}  // namespace halvex
