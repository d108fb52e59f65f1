#pragma once
// Texts searched and compared without regard to the case of ASCII letters, against a needle folded
// once beforehand: the inner loops of a filter over every row.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/data/AsciiCase.h"

inline bool HasAsciiLetter(std::string_view s) {
  for (char c : s)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

// Compares a against an already folded b, ignoring ASCII case.
inline int CompareFolded(std::string_view a, std::string_view foldedB) {
  size_t n = std::min(a.size(), foldedB.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = AsciiFold(static_cast<unsigned char>(a[i])), y = static_cast<unsigned char>(foldedB[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < foldedB.size() ? -1 : a.size() > foldedB.size() ? 1 : 0;
}

inline bool EqualsFolded(std::string_view a, std::string_view foldedB) {
  return a.size() == foldedB.size() && CompareFolded(a, foldedB) == 0;
}

// Case-insensitive (ASCII) search of a folded needle: the position of the first match, or npos.
inline size_t FindFolded(std::string_view hay, std::string_view needle, bool needleHasLetters) {
  if (needle.empty()) return 0;
  if (hay.size() < needle.size()) return std::string_view::npos;
  if (!needleHasLetters) {
    // memchr finds the candidates; the rest is compared in place (most needles are a few bytes).
    const char* base = hay.data();
    const char* end = base + (hay.size() - needle.size()) + 1;
    for (const char* h = base; h < end; ++h) {
      h = static_cast<const char*>(std::memchr(h, needle[0], static_cast<size_t>(end - h)));
      if (!h) break;
      size_t j = 1;
      while (j < needle.size() && h[j] == needle[j]) ++j;
      if (j == needle.size()) return static_cast<size_t>(h - base);
    }
    return std::string_view::npos;
  }
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  const size_t last = hay.size() - needle.size();
  auto rest = [&](size_t i) {
    size_t j = 1;
    while (j < needle.size() &&
           AsciiFold(static_cast<unsigned char>(hay[i + j])) == static_cast<unsigned char>(needle[j]))
      ++j;
    return j == needle.size();
  };
  if (first >= 'a' && first <= 'z') {
    // The candidates are found by memchr for either case of the first letter: most texts hold
    // neither (a Chinese text holds no ASCII letter at all).
    const char* base = hay.data();
    const char* end = base + last + 1;
    const char lower = static_cast<char>(first), upper = static_cast<char>(first - 32);
    auto next = [&](const char* from, char c) {
      return from < end ? static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from))) : nullptr;
    };
    const char* a = next(base, lower);
    const char* b = next(base, upper);
    while (a || b) {
      const bool takeA = a && (!b || a < b);
      const char* h = takeA ? a : b;
      if (rest(static_cast<size_t>(h - base))) return static_cast<size_t>(h - base);
      if (takeA) a = next(a + 1, lower);
      else b = next(b + 1, upper);
    }
    return std::string_view::npos;
  }
  for (size_t i = 0; i <= last; ++i)
    if (AsciiFold(static_cast<unsigned char>(hay[i])) == first && rest(i)) return i;
  return std::string_view::npos;
}

inline bool ContainsFolded(std::string_view hay, std::string_view needle, bool needleHasLetters) {
  return FindFolded(hay, needle, needleHasLetters) != std::string_view::npos;
}

// A short text searched in place: a library call per integer's digits costs more than the search.
inline bool ContainsShort(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  if (hay.size() < needle.size()) return false;
  const char first = needle[0];
  for (size_t i = 0, last = hay.size() - needle.size(); i <= last; ++i) {
    if (hay[i] != first) continue;
    size_t j = 1;
    while (j < needle.size() && hay[i + j] == needle[j]) ++j;
    if (j == needle.size()) return true;
  }
  return false;
}
