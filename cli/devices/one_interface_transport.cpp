/*
 * Filters the inner transport's list down to one path; without a match it still succeeds, with an
 * empty list.
 */
#include "cli/devices/one_interface_transport.h"

#include <algorithm>

namespace halvex {

bool OneInterfaceTransport::Enumerate(std::vector<HidInterfaceInfo>& interfaces) {
  if (!m_inner.Enumerate(interfaces)) return false;
  std::erase_if(interfaces, [this](const HidInterfaceInfo& info) { return info.path != m_path; });
  return true;
}

}  // namespace halvex
