/*
 * Converts between UTF-16 and UTF-8 without ever failing: malformed input becomes U+FFFD and the
 * conversion goes on. Both directions go through a code point, which ToUtf8 joins from surrogates
 * and FromUtf8 gathers from the bytes Classify admits, before AppendUtf8 or AppendUtf16 writes it
 * out.
 */
#include "platform/utf.h"

#include <cstdint>

namespace halvex {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The lead byte's high bits give the length and each later byte carries six bits: U+20AC becomes
// E2 82 AC. Surrogates are not checked here; ToUtf8 replaces lone ones first.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    // What is left fits 20 bits, ten for each surrogate: U+1F600 leaves 0xF600, giving D83D DE00.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (code >> 10));
    out += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
  }
}

// Which bytes may follow a lead byte. The narrow second-byte ranges after E0, ED, F0 and F4
// shut out overlong forms, encoded surrogates and values beyond U+10FFFF.
struct LeadByte {
  int length;  // 0: not a lead byte
  uint8_t secondLow;
  uint8_t secondHigh;
};

LeadByte Classify(uint8_t lead) {
  // C0 and C1 could only start overlong forms of ASCII, so they fall through to length 0.
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  // Includes E0 and ED, so their narrower ranges must be tested first.
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

}  // namespace

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string FromUtf8(const std::string& text) {
  std::u16string out;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    const LeadByte kind = Classify(lead);
    // Keeps the lead's payload bits: mask 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    char32_t code = lead & (0x7F >> kind.length);
    size_t used = 1;
    bool complete = kind.length != 0;
    // A broken sequence becomes one replacement character covering the bytes that were
    // still valid, so the byte that broke it starts afresh.
    while (complete && used < static_cast<size_t>(kind.length)) {
      if (i + used >= text.size()) {
        complete = false;
        break;
      }
      const uint8_t next = static_cast<uint8_t>(text[i + used]);
      // Only the second byte has a range that depends on the lead.
      const uint8_t low = used == 1 ? kind.secondLow : 0x80;
      const uint8_t high = used == 1 ? kind.secondHigh : 0xBF;
      if (next < low || next > high) {
        complete = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
      ++used;
    }
    AppendUtf16(out, complete ? code : kReplacement);
    // At least 1, so the loop always advances. E2 82 41 gives one U+FFFD for two bytes, then 'A'.
    i += used;
  }
  return out;
}

}  // namespace halvex
