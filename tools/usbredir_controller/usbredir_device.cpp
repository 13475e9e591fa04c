/*
 * Plays a USB device to a usbredir peer by filling in the callbacks of a usbredirparser. Read()
 * pulls bytes from the socket and runs the callbacks, which queue their replies in the parser;
 * nothing reaches the peer until Flush() writes them out. A device is announced once both a Plug()
 * and the peer's hello have happened, in either order. Input reports wait in a queue of their own
 * until the peer starts receiving on the interrupt IN endpoint, and an unplug drops them.
 */
#include "tools/usbredir_controller/usbredir_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tools/usbredir_controller/usb_descriptors.h"

namespace halvex {
namespace {

// usbredir numbers endpoints 0-15 OUT, 16-31 IN.
constexpr int EndpointIndex(uint8_t address) {
  // The direction bit 0x80 shifted right by 3 becomes 16: 0x81 gives 16 | 1 = 17, and 0x01 stays
  // 1.
  return ((address & 0x80) >> 3) | (address & 0x0F);
}

// Lower levels are more severe, so errors and warnings are printed while info and debug messages
// are dropped.
void Log(void*, int level, const char* message) {
  if (level <= usbredirparser_warning) std::fprintf(stderr, "usbredir: %s\n", message);
}

}  // namespace

UsbredirDevice::UsbredirDevice(int fd, OutputHandler onOutput)
    : m_fd(fd), m_onOutput(std::move(onOutput)) {
  // The parser keeps reading until read_func reports nothing more, so a blocking socket would hold
  // the caller inside Read().
  fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
  m_parser = usbredirparser_create();
  // The callbacks get this pointer back as priv, so the object must stay at its address for the
  // parser's lifetime.
  m_parser->priv = this;
  m_parser->log_func = Log;
  // To the parser 0 means "nothing now, try later". A read() of 0 bytes is the end of the stream
  // instead, so it is turned into -1 and remembered in m_closed.
  m_parser->read_func = [](void* priv, uint8_t* data, int count) -> int {
    UsbredirDevice& self = Of(priv);
    const ssize_t got = read(self.m_fd, data, static_cast<size_t>(count));
    if (got > 0) return static_cast<int>(got);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    self.m_closed = true;
    return -1;
  };
  // Returning 0 for a full socket keeps the unsent data in the parser for a later Flush(); -1
  // reports a broken connection.
  m_parser->write_func = [](void* priv, uint8_t* data, int count) -> int {
    const ssize_t sent = write(Of(priv).m_fd, data, static_cast<size_t>(count));
    if (sent >= 0) return static_cast<int>(sent);
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
  };
  // A Plug() made before the hello has only been noted, and is carried out here. The layout of the
  // connect packets depends on the peer's capabilities, which its hello brings.
  m_parser->hello_func = [](void* priv, usb_redir_hello_header*) {
    UsbredirDevice& self = Of(priv);
    self.m_peerSaidHello = true;
    if (self.m_wantsPlug) self.Connect();
  };
  // The peer resets the device as a hub port would; the controller has nothing to forget.
  m_parser->reset_func = [](void*) {};
  // The status carries the request's id, by which the peer matches it to its request.
  m_parser->set_configuration_func = [](void* priv, uint64_t id,
                                        usb_redir_set_configuration_header* set) {
    usb_redir_configuration_status_header status{usb_redir_success, set->configuration};
    usbredirparser_send_configuration_status(Of(priv).m_parser, id, &status);
  };
  m_parser->get_configuration_func = [](void* priv, uint64_t id) {
    usb_redir_configuration_status_header status{usb_redir_success, 1};
    usbredirparser_send_configuration_status(Of(priv).m_parser, id, &status);
  };
  // The interface has only setting 0: asking for another stalls, and the status still reports 0 as
  // the current one.
  m_parser->set_alt_setting_func = [](void* priv, uint64_t id,
                                      usb_redir_set_alt_setting_header* set) {
    usb_redir_alt_setting_status_header status{
        set->alt == 0 ? uint8_t{usb_redir_success} : uint8_t{usb_redir_stall}, set->interface, 0};
    usbredirparser_send_alt_setting_status(Of(priv).m_parser, id, &status);
  };
  m_parser->get_alt_setting_func = [](void* priv, uint64_t id,
                                      usb_redir_get_alt_setting_header* get) {
    usb_redir_alt_setting_status_header status{usb_redir_success, get->interface, 0};
    usbredirparser_send_alt_setting_status(Of(priv).m_parser, id, &status);
  };
  m_parser->start_interrupt_receiving_func = [](void* priv, uint64_t id,
                                                usb_redir_start_interrupt_receiving_header* start) {
    Of(priv).SetReceiving(id, start->endpoint, true);
  };
  m_parser->stop_interrupt_receiving_func = [](void* priv, uint64_t id,
                                               usb_redir_stop_interrupt_receiving_header* stop) {
    Of(priv).SetReceiving(id, stop->endpoint, false);
  };
  // Every packet is answered as it comes, so none is left to cancel.
  m_parser->cancel_data_packet_func = [](void*, uint64_t) {};
  m_parser->control_packet_func = [](void* priv, uint64_t id,
                                     usb_redir_control_packet_header* header, uint8_t* data,
                                     int length) {
    UsbredirDevice& self = Of(priv);
    // No request the controller takes carries data to it.
    (void)length;
    self.AnswerControl(id, *header);
    // The parser hands over ownership of the packet's data, so the callback must free it.
    usbredirparser_free_packet_data(self.m_parser, data);
  };
  m_parser->interrupt_packet_func = [](void* priv, uint64_t id,
                                       usb_redir_interrupt_packet_header* header, uint8_t* data,
                                       int length) {
    UsbredirDevice& self = Of(priv);
    // The buffer lives only until the handler returns, so a handler that needs the bytes later
    // must copy them. The parser is used again afterwards, so the handler may unplug this device
    // but must not destroy it.
    self.TakeInterrupt(id, *header, data, length);
    usbredirparser_free_packet_data(self.m_parser, data);
  };
  // The peer refuses a device on xHCI without the last three.
  uint32_t caps[USB_REDIR_CAPS_SIZE] = {};
  for (const int cap : {usb_redir_cap_connect_device_version, usb_redir_cap_ep_info_max_packet_size,
                        usb_redir_cap_64bits_ids, usb_redir_cap_32bits_bulk_length}) {
    usbredirparser_caps_set_cap(caps, cap);
  }
  // This queues our hello, which leaves with the first Flush(). The flag declares this end the one
  // that has the device.
  usbredirparser_init(m_parser, "halvex-usbredir-controller", caps, USB_REDIR_CAPS_SIZE,
                      usbredirparser_fl_usb_host);
}

UsbredirDevice::~UsbredirDevice() {
  usbredirparser_destroy(m_parser);
  close(m_fd);
}

// The parser's result also covers malformed data, so false can mean a protocol error as well as a
// lost connection.
bool UsbredirDevice::Read() {
  return usbredirparser_do_read(m_parser) == 0 && !m_closed;
}

// True does not mean that everything was sent: a full socket also ends the write without an error,
// and WantsToWrite() then stays true.
bool UsbredirDevice::Flush() {
  return !usbredirparser_has_data_to_write(m_parser) || usbredirparser_do_write(m_parser) == 0;
}

bool UsbredirDevice::WantsToWrite() const {
  return usbredirparser_has_data_to_write(m_parser) != 0;
}

void UsbredirDevice::Plug(uint16_t vendorId, uint16_t productId) {
  // Testing the wish rather than m_plugged also covers a second Plug() before the hello: Unplug()
  // then sends nothing, and only the latest ids are announced.
  if (m_wantsPlug) Unplug();
  m_vendorId = vendorId;
  m_productId = productId;
  m_wantsPlug = true;
  if (m_peerSaidHello) Connect();
}

void UsbredirDevice::Unplug() {
  // Clearing the wish keeps a later hello from connecting the device. Receiving is reset too,
  // since the peer must start it anew for the next device.
  m_wantsPlug = false;
  m_receiving = false;
  m_queued.clear();
  // A disconnect is sent only for a device that was announced, so repeated calls are harmless.
  if (!m_plugged) return;
  m_plugged = false;
  usbredirparser_send_device_disconnect(m_parser);
}

// The peer takes the interfaces and endpoints before the device, and plugs it in on the
// device_connect.
void UsbredirDevice::Connect() {
  usb_redir_interface_info_header interfaces{};
  interfaces.interface_count = 1;
  interfaces.interface_class[0] = kHidInterfaceClass;
  usbredirparser_send_interface_info(m_parser, &interfaces);

  usb_redir_ep_info_header endpoints{};
  // Zero in this field means a control endpoint, so the unused slots must be marked invalid
  // explicitly.
  for (uint8_t& type : endpoints.type) type = usb_redir_type_invalid;
  // Endpoint 0 works in both directions and fills two slots, 0 and 16.
  for (const uint8_t control : {uint8_t{0x00}, uint8_t{0x80}}) {
    endpoints.type[EndpointIndex(control)] = usb_redir_type_control;
    endpoints.max_packet_size[EndpointIndex(control)] = 64;
  }
  for (const uint8_t interrupt : {kInterruptInEndpoint, kInterruptOutEndpoint}) {
    const int index = EndpointIndex(interrupt);
    endpoints.type[index] = usb_redir_type_interrupt;
    endpoints.interval[index] = kInterruptIntervalMs;
    endpoints.max_packet_size[index] = kInterruptPacketSize;
  }
  usbredirparser_send_ep_info(m_parser, &endpoints);

  usb_redir_device_connect_header device{};
  device.speed = usb_redir_speed_full;
  device.vendor_id = m_vendorId;
  device.product_id = m_productId;
  device.device_version_bcd = 0x0100;
  usbredirparser_send_device_connect(m_parser, &device);
  m_plugged = true;
}

void UsbredirDevice::SendInput(const uint8_t* data, size_t length) {
  if (!m_plugged) return;
  // Even a report that can go at once passes through the queue, which keeps a single path and the
  // order of arrival.
  m_queued.emplace_back(data, data + length);
  if (m_receiving) SendQueued();
}

void UsbredirDevice::SendQueued() {
  for (std::vector<uint8_t>& report : m_queued) {
    usb_redir_interrupt_packet_header header{kInterruptInEndpoint, usb_redir_success,
                                             static_cast<uint16_t>(report.size())};
    // These packets answer no request, so their ids come from our own counter, which runs on
    // across replugs. The parser copies the data, so the queue can be cleared afterwards.
    usbredirparser_send_interrupt_packet(m_parser, m_nextInputId++, &header, report.data(),
                                         static_cast<int>(report.size()));
  }
  m_queued.clear();
}

void UsbredirDevice::SetReceiving(uint64_t id, uint8_t endpoint, bool receiving) {
  const bool ours = m_plugged && endpoint == kInterruptInEndpoint;
  usb_redir_interrupt_receiving_status_header status{
      ours ? uint8_t{usb_redir_success} : uint8_t{usb_redir_inval}, endpoint};
  // The status is queued before any waiting reports, so the peer learns that receiving has started
  // before input arrives. Stopping leaves the queue intact for the next start.
  usbredirparser_send_interrupt_receiving_status(m_parser, id, &status);
  if (!ours) return;
  m_receiving = receiving;
  if (m_receiving) SendQueued();
}

// Packets of a device that has just been unplugged may still come; the peer has already
// given them up.
void UsbredirDevice::AnswerControl(uint64_t id, const usb_redir_control_packet_header& header) {
  if (!m_plugged) return;
  const UsbSetup setup{header.requesttype, header.request, header.value, header.index,
                       header.length};
  UsbControlAnswer answer = AnswerControlRequest(setup, m_vendorId, m_productId);
  // Copying the header echoes the endpoint and the setup fields; only status and length change.
  usb_redir_control_packet_header reply = header;
  reply.status = answer.stall ? usb_redir_stall : usb_redir_success;
  const bool toHost = (header.endpoint & 0x80) != 0;
  // To the host, the length is what is really returned: 18 bytes for a request of 64 give 18. From
  // the host, it confirms the requested length and no data goes back.
  reply.length = toHost ? static_cast<uint16_t>(answer.data.size()) : header.length;
  usbredirparser_send_control_packet(m_parser, id, &reply, toHost ? answer.data.data() : nullptr,
                                     toHost ? static_cast<int>(answer.data.size()) : 0);
}

void UsbredirDevice::TakeInterrupt(uint64_t id, const usb_redir_interrupt_packet_header& header,
                                   const uint8_t* data, int length) {
  if (!m_plugged || header.endpoint != kInterruptOutEndpoint) return;
  usb_redir_interrupt_packet_header reply = header;
  reply.status = usb_redir_success;
  reply.length = static_cast<uint16_t>(length);
  // The acknowledgement is queued before the handler runs, because the handler may unplug the
  // device and the disconnect must follow it.
  usbredirparser_send_interrupt_packet(m_parser, id, &reply, nullptr, 0);
  m_onOutput(data, static_cast<size_t>(length));
}

}  // namespace halvex
