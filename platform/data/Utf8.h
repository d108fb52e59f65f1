#pragma once
// Strict UTF-8 decoding, one code point at a time.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Decodes the code point at s[i] into cp and moves i past it. false (i unchanged) for bytes that
// are not UTF-8: a stray continuation byte, a truncated sequence, an overlong form, a surrogate or
// anything above U+10FFFF.
inline bool NextCodePoint(std::string_view s, size_t& i, uint32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    cp = c;
    ++i;
    return true;
  }
  const size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return false;
  uint32_t v = len == 2 ? c & 0x1Fu : len == 3 ? c & 0x0Fu : c & 0x07u;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    v = (v << 6) | (b & 0x3Fu);
  }
  if ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
    return false;
  cp = v;
  i += len;
  return true;
}
