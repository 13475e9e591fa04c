#pragma once

#include <usbredirparser.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace halvex {

// The controller's USB side of a usbredir connection: this program is the "USB host" end
// that owns the device, the peer (QEMU) the end that passes it to its guest. Answers the
// enumeration, hands the interrupt OUT reports on and sends the input reports on the
// interrupt IN endpoint.
class UsbredirDevice {
 public:
  // One output report's data bytes, as the guest wrote them to the interrupt OUT endpoint.
  using OutputHandler = std::function<void(const uint8_t* data, size_t length)>;

  // Takes over `fd`, a connected stream socket to the peer, and says hello on it.
  UsbredirDevice(int fd, OutputHandler onOutput);
  ~UsbredirDevice();
  UsbredirDevice(const UsbredirDevice&) = delete;
  UsbredirDevice& operator=(const UsbredirDevice&) = delete;

  int Fd() const { return m_fd; }
  // Handles what the peer has sent; false when the connection ended or broke.
  bool Read();
  // Sends what waits to be sent as far as the socket takes it; false when it broke.
  bool Flush();
  bool WantsToWrite() const;

  // Connects the controller to the peer's bus (as soon as the peer has said hello), or
  // disconnects it, as a cable plugged in or pulled would.
  void Plug(uint16_t vendorId, uint16_t productId);
  void Unplug();
  bool Plugged() const { return m_plugged; }

  // Sends one input report on the interrupt IN endpoint. The peer takes input only while its
  // guest polls the endpoint, so reports wait in order until it does, as they would in the
  // device; a disconnect drops them.
  void SendInput(const uint8_t* data, size_t length);
  size_t QueuedInputs() const { return m_queued.size(); }

 private:
  static UsbredirDevice& Of(void* priv) { return *static_cast<UsbredirDevice*>(priv); }
  void Connect();
  void SendQueued();
  void AnswerControl(uint64_t id, const usb_redir_control_packet_header& header);
  void TakeInterrupt(uint64_t id, const usb_redir_interrupt_packet_header& header,
                     const uint8_t* data, int length);
  void SetReceiving(uint64_t id, uint8_t endpoint, bool receiving);

  int m_fd;
  OutputHandler m_onOutput;
  usbredirparser* m_parser = nullptr;
  bool m_peerSaidHello = false;
  bool m_wantsPlug = false;
  bool m_plugged = false;
  bool m_closed = false;
  bool m_receiving = false;
  uint16_t m_vendorId = 0;
  uint16_t m_productId = 0;
  uint64_t m_nextInputId = 0;
  std::deque<std::vector<uint8_t>> m_queued;
};

}  // namespace halvex
