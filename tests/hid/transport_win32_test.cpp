// clang-format off
// First, so that the Windows headers it brings cannot rename the transport's members.
#include "hid/transport_win32.h"
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "hid/chid.h"
#include "hid/controller_id.h"

namespace halvex {
namespace {

constexpr uint16_t kWineHidVendor = 0x845E;

bool RunningUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

HidHandle AsHidHandle(HANDLE handle) {
  return reinterpret_cast<HidHandle>(handle);
}

// Wine's own HID devices are the only HID interfaces this machine has: they must be listed
// with the ids the opened interfaces report, and must never pass for the controller.
TEST(Win32HidDiscovery, ListsWinesDevicesAndDoesNotTakeThemForTheController) {
  if (!RunningUnderWine()) GTEST_SKIP() << "Wine's HID devices exist only under Wine";
  Win32HidTransport transport;
  std::vector<HidInterfaceInfo> interfaces;
  ASSERT_TRUE(transport.Enumerate(interfaces));
  ASSERT_FALSE(interfaces.empty());
  for (const HidInterfaceInfo& info : interfaces) {
    SCOPED_TRACE(info.path);
    EXPECT_EQ(info.vendorId, kWineHidVendor);
    const HidHandle handle = transport.Open(info.path, HidAccess::kReadWrite);
    ASSERT_NE(handle, kInvalidHidHandle);
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    EXPECT_TRUE(transport.GetAttributes(handle, vendorId, productId));
    EXPECT_EQ(vendorId, info.vendorId);
    EXPECT_EQ(productId, info.productId);
    transport.Close(handle);
  }

  CHid hid(transport);
  EXPECT_FALSE(hid.CheckDevice());
  EXPECT_TRUE(hid.m_DevicePath.empty());
}

class WindowSink : public DeviceChangeSink {
 public:
  explicit WindowSink(HWND window) : m_window(window) {}
  void* NativeWindow() override { return m_window; }
  void PostDeviceChange(uint32_t) override {}

 private:
  HWND m_window;
};

TEST(Win32HidNotifications, RegisterOnlyForARealWindow) {
  Win32HidTransport transport;
  WindowSink noWindow(nullptr);
  EXPECT_EQ(transport.RegisterDeviceNotification(noWindow), nullptr);

  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  WindowSink sink(window);
  const DeviceNotifyHandle registration = transport.RegisterDeviceNotification(sink);
  EXPECT_NE(registration, nullptr);
  transport.UnregisterDeviceNotification(registration);
  DestroyWindow(window);
}

// An overlapped named pipe stands in for an HID interface: its reads and writes complete,
// wait and fail the way the channel's do, and the test controls the other end.
class Win32ReportPipe : public testing::Test {
 protected:
  explicit Win32ReportPipe(DWORD bufferSize = 4096) : m_bufferSize(bufferSize) {}

  void SetUp() override {
    const std::wstring name =
        L"\\\\.\\pipe\\halvex-report-" + std::to_wstring(GetCurrentProcessId());
    m_device = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, m_bufferSize,
                                m_bufferSize, 0, nullptr);
    ASSERT_NE(m_device, INVALID_HANDLE_VALUE);
    m_peer = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    ASSERT_NE(m_peer, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    ClosePeer();
    if (m_device != INVALID_HANDLE_VALUE) CloseHandle(m_device);
  }

  void PeerSends(const uint8_t* bytes, DWORD length) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(m_peer, bytes, length, &written, nullptr));
    ASSERT_EQ(written, length);
  }
  std::vector<uint8_t> PeerReceives() {
    std::vector<uint8_t> bytes(4096);
    DWORD got = 0;
    if (!ReadFile(m_peer, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) return {};
    bytes.resize(got);
    return bytes;
  }
  void ClosePeer() {
    if (m_peer != INVALID_HANDLE_VALUE) CloseHandle(m_peer);
    m_peer = INVALID_HANDLE_VALUE;
  }

  DWORD m_bufferSize;
  Win32HidTransport m_transport;
  HANDLE m_device = INVALID_HANDLE_VALUE;
  HANDLE m_peer = INVALID_HANDLE_VALUE;
};

// Room for about one report, and a peer that reads only when the test says so: a controller
// that stops taking output reports.
class Win32TightReportPipe : public Win32ReportPipe {
 protected:
  Win32TightReportPipe() : Win32ReportPipe(kReportSize) {}
};

TEST_F(Win32ReportPipe, ReadCopiesTheWholeReportThatArrived) {
  uint8_t sent[kReportSize];
  for (size_t i = 0; i < kReportSize; ++i) sent[i] = static_cast<uint8_t>(0xA0 + i);
  PeerSends(sent, sizeof(sent));

  uint8_t report[kReportSize] = {};
  EXPECT_EQ(m_transport.ReadReport(AsHidHandle(m_device), report, 1000), ReadResult::kReport);
  EXPECT_EQ(0, std::memcmp(report, sent, sizeof(sent)));
}

TEST_F(Win32ReportPipe, TimedOutReadLeavesTheReportAndCancelsItsPendingRead) {
  uint8_t report[kReportSize];
  std::fill(std::begin(report), std::end(report), 0x5A);
  EXPECT_EQ(m_transport.ReadReport(AsHidHandle(m_device), report, 20), ReadResult::kTimedOut);
  EXPECT_TRUE(
      std::all_of(std::begin(report), std::end(report), [](uint8_t b) { return b == 0x5A; }));

  // Had the timed-out read stayed pending, it would swallow this report into a buffer that
  // no longer exists.
  uint8_t sent[kReportSize] = {0x00, 0x05, 0x00, 0x00, 0x08};
  PeerSends(sent, sizeof(sent));
  EXPECT_EQ(m_transport.ReadReport(AsHidHandle(m_device), report, 1000), ReadResult::kReport);
  EXPECT_EQ(0, std::memcmp(report, sent, sizeof(sent)));
}

TEST_F(Win32ReportPipe, ReadFailsAtOnceWhenNoReadCanStart) {
  ClosePeer();  // like a controller unplugged: every read is refused by the system
  uint8_t report[kReportSize] = {};
  EXPECT_EQ(m_transport.ReadReport(AsHidHandle(m_device), report, 50), ReadResult::kWaitFailed);
  EXPECT_EQ(m_transport.ReadReport(kInvalidHidHandle, report, 50), ReadResult::kWaitFailed);
}

TEST_F(Win32ReportPipe, WriteSendsExactlyTheGivenBytes) {
  uint8_t report[kReportSize] = {};
  for (size_t i = 1; i < kReportSize; ++i) report[i] = static_cast<uint8_t>(i);
  for (size_t length : {kReportSize, size_t{18}}) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(m_transport.WriteReport(AsHidHandle(m_device), report, length));
    EXPECT_EQ(PeerReceives(), std::vector<uint8_t>(report, report + length));
  }
}

TEST_F(Win32ReportPipe, WriteFailsWhenNoWriteCanStart) {
  uint8_t report[kReportSize] = {};
  ClosePeer();  // like a controller unplugged: every write is refused by the system
  EXPECT_FALSE(m_transport.WriteReport(AsHidHandle(m_device), report, kReportSize));
  EXPECT_FALSE(m_transport.WriteReport(kInvalidHidHandle, report, kReportSize));
}

TEST_F(Win32TightReportPipe, WriteThatIsNeverTakenFailsAndIsNotLeftPending) {
  // The system may round the pipe's room up; writes are taken until it is full.
  constexpr int kMaxTaken = 1000;
  uint8_t report[kReportSize] = {};
  int taken = 0;
  std::chrono::steady_clock::duration stuckFor{};
  for (; taken < kMaxTaken; ++taken) {
    report[1] = static_cast<uint8_t>(taken);
    const auto start = std::chrono::steady_clock::now();
    if (!m_transport.WriteReport(AsHidHandle(m_device), report, kReportSize)) {
      stuckFor = std::chrono::steady_clock::now() - start;
      break;
    }
  }
  ASSERT_LT(taken, kMaxTaken) << "every write was taken";
  // Given up after the channel's read limit, not when the peer reads, which is never.
  EXPECT_LT(stuckFor, std::chrono::seconds(5));

  for (int i = 0; i < taken; ++i) {
    const std::vector<uint8_t> received = PeerReceives();
    ASSERT_EQ(received.size(), kReportSize);
    EXPECT_EQ(received[1], static_cast<uint8_t>(i));
  }
  // Had the given-up write stayed pending, its report would arrive now instead of this one,
  // read from a buffer that no longer exists.
  report[1] = 0xEE;
  ASSERT_TRUE(m_transport.WriteReport(AsHidHandle(m_device), report, kReportSize));
  EXPECT_EQ(PeerReceives(), std::vector<uint8_t>(report, report + kReportSize));
}

}  // namespace
}  // namespace halvex
