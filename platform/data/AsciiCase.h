#pragma once
// Letter case of ASCII letters only: names, keys and filter texts compare this way, so Chinese and
// other characters always compare exactly.

#include <string>
#include <string_view>

inline unsigned char AsciiFold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

inline std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(AsciiFold(static_cast<unsigned char>(c)));
  return r;
}

inline bool AsciiEqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiFold(static_cast<unsigned char>(a[i])) != AsciiFold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
