#pragma once
// Bytes as lower-case hex digits, two per byte: binary values in recordset XML and in tools' output.

#include <string>
#include <string_view>

// The digits at p, which has room for two per byte; gives the end.
inline char* PutHex(char* p, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char c : bytes) {
    *p++ = kHex[c >> 4];
    *p++ = kHex[c & 15];
  }
  return p;
}

inline void AppendHex(std::string& out, std::string_view bytes) {
  size_t at = out.size();
  out.resize(at + 2 * bytes.size());
  PutHex(out.data() + at, bytes);
}

inline std::string HexOf(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size() * 2);
  AppendHex(r, bytes);
  return r;
}
