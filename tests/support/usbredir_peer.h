/*
 * Plays the guest side of a usbredir connection over a file descriptor, so a test can talk to the
 * device without QEMU. The test queues packets on Parser() and calls Exchange, which writes what
 * is queued and reads what has arrived; the parser then calls the callbacks, which store each
 * answer in the public members. Nothing blocks, so a test repeats Exchange, giving the device its
 * turn, until the expected record appears.
 */
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <usbredirparser.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvex {

// QEMU's end of a usbredir connection, played by a second parser: it records what the device sends
// and sends what QEMU would.
class PeerSide {
 public:
  using Bytes = std::vector<uint8_t>;

  explicit PeerSide(int fd) : m_fd(fd) {
    // Without O_NONBLOCK a read with nothing waiting would hang the test inside Exchange.
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_parser = usbredirparser_create();
    // The callbacks are plain function pointers and capture nothing; they find this object through
    // priv, so it must stay at the address where it was built.
    m_parser->priv = this;
    m_parser->log_func = [](void*, int level, const char* message) {
      // Lower levels are more severe: errors and warnings fail the test, while informational
      // messages are dropped.
      if (level <= usbredirparser_warning) ADD_FAILURE() << message;
    };
    m_parser->read_func = [](void* priv, uint8_t* data, int count) -> int {
      const ssize_t got = read(Of(priv).m_fd, data, static_cast<size_t>(count));
      // The parser takes 0 as "nothing now, try later" and -1 as an error. A read of 0 bytes means
      // the other end has closed, so it becomes -1.
      return got > 0 ? static_cast<int>(got) : (got < 0 && errno == EAGAIN ? 0 : -1);
    };
    m_parser->write_func = [](void* priv, uint8_t* data, int count) -> int {
      const ssize_t sent = write(Of(priv).m_fd, data, static_cast<size_t>(count));
      return sent >= 0 ? static_cast<int>(sent) : (errno == EAGAIN ? 0 : -1);
    };
    m_parser->hello_func = [](void* priv, usb_redir_hello_header*) {
      Of(priv).events.push_back("hello");
    };
    m_parser->interface_info_func = [](void* priv, usb_redir_interface_info_header* info) {
      Of(priv).events.push_back("interface_info");
      Of(priv).interfaceClass = info->interface_class[0];
    };
    m_parser->ep_info_func = [](void* priv, usb_redir_ep_info_header* info) {
      Of(priv).events.push_back("ep_info");
      Of(priv).endpoints = *info;
    };
    m_parser->device_connect_func = [](void* priv, usb_redir_device_connect_header* connect) {
      Of(priv).events.push_back("device_connect");
      Of(priv).connected = *connect;
    };
    m_parser->device_disconnect_func = [](void* priv) {
      Of(priv).events.push_back("device_disconnect");
    };
    m_parser->interrupt_receiving_status_func =
        [](void* priv, uint64_t, usb_redir_interrupt_receiving_status_header* status) {
          Of(priv).receivingStatus = status->status;
        };
    m_parser->control_packet_func = [](void* priv, uint64_t id,
                                       usb_redir_control_packet_header* header, uint8_t* data,
                                       int length) {
      PeerSide& self = Of(priv);
      self.controls[id] = {header->status, Bytes(data, data + length)};
      // The callback owns the data and must free it with the parser's own function, after the
      // bytes have been copied.
      usbredirparser_free_packet_data(self.m_parser, data);
    };
    m_parser->interrupt_packet_func = [](void* priv, uint64_t id,
                                         usb_redir_interrupt_packet_header* header, uint8_t* data,
                                         int length) {
      PeerSide& self = Of(priv);
      // Bit 7 of an endpoint address marks the direction towards the host: 0x81 delivers an input
      // report, while 0x01 acknowledges an output, of which only the length is kept.
      if (header->endpoint & 0x80) {
        self.inputs.emplace_back(data, data + length);
      } else {
        self.outputsDone[id] = header->length;
      }
      usbredirparser_free_packet_data(self.m_parser, data);
    };
    uint32_t caps[USB_REDIR_CAPS_SIZE] = {};
    for (const int cap :
         {usb_redir_cap_connect_device_version, usb_redir_cap_ep_info_max_packet_size,
          usb_redir_cap_64bits_ids, usb_redir_cap_32bits_bulk_length}) {
      usbredirparser_caps_set_cap(caps, cap);
    }
    // Flags of 0 choose the guest side and queue the hello, which leaves with the first Exchange.
    // The parser counts only the capabilities that both ends announce.
    usbredirparser_init(m_parser, "peer", caps, USB_REDIR_CAPS_SIZE, 0);
  }
  // The peer owns the descriptor it was given and closes it once the parser no longer needs it.
  ~PeerSide() {
    usbredirparser_destroy(m_parser);
    close(m_fd);
  }

  usbredirparser* Parser() { return m_parser; }
  void Exchange() {
    usbredirparser_do_write(m_parser);
    usbredirparser_do_read(m_parser);
  }

  std::vector<std::string> events;
  uint8_t interfaceClass = 0;
  usb_redir_ep_info_header endpoints{};
  usb_redir_device_connect_header connected{};
  // Empty until the device has answered a request to start or stop interrupt receiving.
  std::optional<uint8_t> receivingStatus;
  std::map<uint64_t, std::pair<uint8_t, Bytes>> controls;
  std::map<uint64_t, uint16_t> outputsDone;
  std::vector<Bytes> inputs;

 private:
  static PeerSide& Of(void* priv) { return *static_cast<PeerSide*>(priv); }
  int m_fd;
  usbredirparser* m_parser;
};

}  // namespace halvex
