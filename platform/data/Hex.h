#pragma once
// Bytes as lower-case hex digits, two per byte: binary values in recordset XML and in tools' output.

#include <string>
#include <string_view>

inline void AppendHex(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

inline std::string HexOf(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size() * 2);
  AppendHex(r, bytes);
  return r;
}
