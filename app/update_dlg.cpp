#include "app/update_dlg.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/failure.h"
#include "app/status_line.h"
#include "app/texts.h"
#include "platform/module_path.h"
#include "platform/timer_resolution.h"
#include "platform/utf.h"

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

// An update that the user asked to stop once it stood past its last check: the program ends
// anyway, but not without saying that the controller got its firmware.
std::u16string CompletedDespiteStop(const UpdateOutcome& outcome) {
  if (!outcome.headBlocksVerified) return FailureText(HeadUnverified());
  return InUserLanguage(
      u"The update had completed before it could be stopped: the controller "
      u"holds the new firmware, and every block matches the image.",
      u"升级在停止之前已经完成：手柄中已是新固件，所有块均与固件文件一致。");
}

}  // namespace

CUpdateDlg::CUpdateDlg(DialogWindow& window, HidTransport& transport, Clock& clock, RunState& state,
                       std::vector<std::string> logPaths)
    : m_hid(transport),
      m_engine(m_hid, state, clock, *this),
      m_image(state),
      m_session(m_hid, state, m_engine, m_image),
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

void CUpdateDlg::AfterModalRun() {
  m_engine.RequestStop();
  m_hUpdateThread.Join();
  if (!m_bStopAnswered) return;
  // The window is gone and its posted notices with it: how the update ended is told here,
  // unless it ended where the user asked it to stop.
  if (m_lastOutcome.exit == UpdateExit::kCompleted) {
    Notice(CompletedDespiteStop(m_lastOutcome), MessageBoxButtons::kOk,
           MessageBoxIcon::kInformation);
  } else if (m_lastOutcome.exit != UpdateExit::kStopped) {
    Notice(WithLogPlace(UpdateFailure(m_lastOutcome, m_engine.m_header, m_hid.CheckDevice())));
  }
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
  SetStatus(NoticeInaccessibleController() ? NotOpenableStatus(m_permissionNotice.fixInFewWords)
                                           : NoControllerStatus());
  return false;
}

void CUpdateDlg::StartupDeviceCheck() {
  // The template creates the button enabled, and the probe can only enable it: disabled first,
  // an unsupported or silent controller at start cannot be flashed, just as after a re-plug.
  m_window.EnableWindow(IDC_USB_UPDATE, false);
  if (CheckPresence()) ProbeDeviceType();
}

void CUpdateDlg::ProbeDeviceType() {
  if (m_bProbing) {
    m_bProbeAgain = true;
    return;
  }
  // The worker owns the channel while an update runs; one worker at a time.
  if (m_state.g_bUpdating.load() || m_hUpdateThread.IsRunning()) return;
  // Opened here: the presence checks of this thread set the path that the channel opens.
  if (!m_session.OpenChannel()) {
    SetStatus(SilentControllerStatus());
    return;
  }
  m_bProbing = true;
  m_bUpdateWorker = false;
  SetStatus(KeptControllerStatus(ProbingStatus()));
  m_hUpdateThread.Start([this] {
    // The button is the dialog's thread's to enable, with the answer.
    const ProbeResult probe = m_session.AskType();
    m_window.Post([this, probe] { OnProbeResult(probe); });
  });
}

void CUpdateDlg::OnProbeResult(const ProbeResult& probe) {
  // Posted as the probe's last act: the thread has ended, or is about to.
  m_hUpdateThread.Join();
  m_bProbing = false;
  if (std::exchange(m_bProbeAgain, false)) {
    if (CheckPresence()) ProbeDeviceType();
    return;
  }
  // The answer decides the button both ways: a controller swapped for another between two
  // events may have left it enabled, and one that names an unsupported type or stays silent
  // must not be flashed.
  m_window.EnableWindow(IDC_USB_UPDATE, probe.supported);
  if (probe.supported) {
    SetStatus(KeptControllerStatus(ReadyStatus()));
  } else if (probe.lastAnswer) {
    SetStatus(UnsupportedTypeStatus(*probe.lastAnswer));
  } else {
    SetStatus(SilentControllerStatus());
  }
}

bool CUpdateDlg::OnDeviceChange(uint32_t eventCode, uintptr_t /*eventData*/) {
  // Only the low 16 bits name the event. Any HID interface coming or going leads here, so
  // presence is decided by searching again, never by the event itself.
  switch (eventCode & 0xFFFF) {
    case kDbtDevNodesChanged:
      if (!CheckPresence()) {
        m_bProbeAgain = m_bProbing;
        m_window.EnableWindow(IDC_USB_UPDATE, false);
        m_window.SetWindowText(kDialogItself, LoadText(kTitleText));
      }
      break;
    case kDbtDeviceArrival:
      // While an update worker lives, the channel and the run state are its own: an arrival
      // then neither clears the flag nor probes. Once it has ended, a flag that a failed
      // update left set is cleared, so that re-plugging makes the controller usable again.
      // A probe that runs is asked to begin again once it is done.
      if (CheckPresence() && (m_bProbing || !m_hUpdateThread.IsRunning())) {
        if (!m_bProbing) {
          m_state.g_bUpdating.store(0);
          ClearLastAttempt();
        }
        ProbeDeviceType();
      }
      break;
    case kDbtDeviceRemoveComplete: {
      const size_t foundBefore = m_hid.ControllersFound();
      const std::string keptBefore = m_hid.m_DevicePath;
      if (!CheckPresence()) {
        m_bProbeAgain = m_bProbing;
        m_window.EnableWindow(IDC_USB_UPDATE, false);
        OutputDebugText(LoadText(kTitleText));
        m_window.SetWindowText(kDialogItself, LoadText(kTitleText));
      } else if (foundBefore > 1) {
        AfterOneOfSeveralLeft(keptBefore, foundBefore);
      }
      break;
    }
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
  // The chooser may have been open for long: a controller that left meanwhile gets no log
  // and no attempt that could only fail.
  if (!CheckPresence()) {
    m_window.EnableWindow(IDC_USB_UPDATE, false);
    SetStatus(UnpluggedWhileChoosingStatus());
    Notice(FailureText(ControllerLeftWhileChoosing()));
    return;
  }
  // A device event while the chooser was open started a type probe that owns the worker: the
  // controller present now is not known to be ready, and the update would wait on the probe.
  if (m_bProbing) {
    Notice(FailureText(ControllerChangedWhileChoosing()));
    return;
  }
  m_strImagePath = *chosen;

  m_image.Open(m_strImagePath);
  if (const std::optional<Failure> refusal = m_session.Launch(m_logPaths, LogAdvice())) {
    // Let go before the user is told: the notice may send them to either file.
    m_session.ReleaseFiles();
    Notice(FailureText(*refusal));
    return;
  }
  m_bUpdateWorker = true;
  m_hUpdateThread.Start([this] { UpdateThreadProc(); });
}

void CUpdateDlg::UpdateThreadProc() {
  if (m_state.g_bUpdating.load()) return;
  m_phaseStatus.clear();
  UpdateOutcome outcome;
  {
    // Only while the update paces its chunks, not while a message box waits for the user.
    const ScopedTimerResolution fineSleeps;
    outcome = m_session.Run();
  }
  // The attempt is over: the log and the image are the user's again, before any notice
  // sends them there.
  m_session.ReleaseFiles();
  m_lastOutcome = outcome;
  // A verified completion was told by the success box; a stop ends the program.
  if (outcome.exit == UpdateExit::kStopped ||
      (outcome.exit == UpdateExit::kCompleted && outcome.headBlocksVerified)) {
    return;
  }
  // Shown by the dialog once this worker has ended: while the notice is open the user re-plugs
  // the controller, and that arrival must find no worker running to make it usable again.
  m_window.Post([this, outcome] { ShowEndNotice(outcome); });
}

bool CUpdateDlg::OnCloseRequest() {
  // Asked until the worker has ended, its closing pause included: the update clears its flag
  // before that pause, and an update closed there would end untold.
  if (UpdateWorkerRunning()) {
    // A flash cut short leaves the controller without complete firmware.
    // The question ends unanswered (No) when the update ends while it is open.
    if (Notice(LoadText(kStopQuestionText), MessageBoxButtons::kYesNo, MessageBoxIcon::kQuestion) !=
        MessageBoxResult::kYes) {
      return false;
    }
    m_engine.RequestStop();
    m_bStopAnswered = true;
  }
  return true;
}

void CUpdateDlg::OnUpdateBegun() {
  m_window.EnableWindow(IDC_USB_UPDATE, false);
}

void CUpdateDlg::ClearLastAttempt() {
  // The window speaks of the controller that came; the last attempt's label and figure would
  // read as if it were already done.
  if (m_window.IsWindowVisible(IDC_SUCCESS_LABEL)) m_window.ShowWindow(IDC_SUCCESS_LABEL, false);
  if (m_window.GetProgressPos() != 0) m_window.SetProgressPos(0);
}

void CUpdateDlg::OnProgress(uint32_t percent) {
  m_window.SetProgressPos(static_cast<int>(percent));
}

void CUpdateDlg::OnRefusedBeforeErase() {
  m_window.EnableWindow(IDC_USB_UPDATE, true);
}

void CUpdateDlg::OnVerified() {
  // The box first, and the label once the user has closed it.
  m_window.EndOpenQuestion();
  SetStatus(CompletedStatus(true));
  m_window.MessageBox(SuccessMessage(), LoadText(kTitleText), MessageBoxButtons::kOk,
                      MessageBoxIcon::kInformation);
  m_window.ShowWindow(IDC_SUCCESS_LABEL, true);
}

void CUpdateDlg::OnPhase(const UpdatePhase& phase) {
  // The erase fills the bar once, unit by unit, so that a long erase is seen to move; the
  // transfer then fills it again from 0.
  if (phase.kind == UpdatePhase::Kind::kErase && phase.count != 0) {
    m_window.SetProgressPos(static_cast<int>(uint64_t{phase.index} * 100 / phase.count));
  }
  // The write phase comes once per chunk; the window hears only of a change of text.
  std::u16string text = PhaseStatus(phase);
  if (text == m_phaseStatus) return;
  m_phaseStatus = text;
  SetStatus(text);
}

void CUpdateDlg::SetStatus(const std::u16string& text) {
  // A device event that changes nothing leaves the window alone.
  if (m_window.GetWindowText(IDC_STATUS) == text) return;
  m_window.SetWindowText(IDC_STATUS, text);
}

void CUpdateDlg::AfterOneOfSeveralLeft(const std::string& keptBefore, size_t foundBefore) {
  if (m_hid.m_DevicePath != keptBefore) {
    // The one kept left: the first found now is asked its type before the button may flash
    // it. A worker that updates the one that left ends on its own.
    if (m_bProbing || !m_hUpdateThread.IsRunning()) ProbeDeviceType();
  } else if (!m_bProbing &&
             m_window.GetWindowText(IDC_STATUS) == ManyControllersStatus(foundBefore)) {
    // Ready, and the line counted the controllers: it counts them again. A probe that runs
    // counts them with its answer; any other text is about the kept one and stays.
    SetStatus(KeptControllerStatus(ReadyStatus()));
  }
}

std::u16string CUpdateDlg::KeptControllerStatus(const std::u16string& alone) const {
  const size_t found = m_hid.ControllersFound();
  return found > 1 ? ManyControllersStatus(found) : alone;
}

MessageBoxResult CUpdateDlg::Notice(const std::u16string& text, MessageBoxButtons buttons,
                                    MessageBoxIcon icon) {
  return m_window.MessageBox(text, LoadText(kTitleText), buttons, icon);
}

void CUpdateDlg::ShowEndNotice(const UpdateOutcome& outcome) {
  m_window.EndOpenQuestion();
  if (outcome.exit == UpdateExit::kCompleted) {
    SetStatus(CompletedStatus(outcome.headBlocksVerified));
    // Written in full; only blocks 0 and 1 went uncompared.
    Notice(WithLogPlace(HeadUnverified()), MessageBoxButtons::kOk, MessageBoxIcon::kWarning);
    return;
  }
  // Asked now rather than by the worker: an unplugged controller is told from a silent one.
  const bool present = m_hid.CheckDevice();
  SetStatus(FailedStatus(outcome, present, m_window.IsWindowEnabled(IDC_USB_UPDATE)));
  Notice(WithLogPlace(UpdateFailure(outcome, m_engine.m_header, present)));
}

std::u16string CUpdateDlg::WithLogPlace(const Failure& failure) const {
  return FailureText(failure) + u"\n" + LogLocationSentence(m_state.g_strLogPath);
}

bool CUpdateDlg::NoticeInaccessibleController() {
  if (!m_permissionNotice.inaccessibleControllers) return false;
  const std::vector<std::string> nodes = m_permissionNotice.inaccessibleControllers();
  if (nodes.empty()) return false;
  // Looked for at every absence, for the status line; told in a box once.
  if (m_bPermissionNoticed) return true;
  m_bPermissionNoticed = true;
  std::u16string text = m_permissionNotice.fixText + u"\n";
  for (const std::string& node : nodes) text += u"\n" + FromUtf8(node);
  // Shown once the dialog is on the screen, not from within a device check.
  m_window.Post([this, text] { Notice(text, MessageBoxButtons::kOk, MessageBoxIcon::kWarning); });
  return true;
}

}  // namespace halvex
