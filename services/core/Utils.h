#pragma once
// Small utilities of the shared control library: conditional value, text splitting, number test,
// date texts and a list sort by a comparison function.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/data/Variant.h"

// a when the condition holds, else b.
Variant IIF(bool condition, const Variant& a, const Variant& b);

// The pieces of text between separators, in order (empty pieces kept); no pieces for "".
std::vector<std::string> StrToArray(const std::string& text, const std::string& separator);

// True when the text (blanks around it ignored) is a number with '.' as the decimal separator.
bool isNumeric(const std::string& text);

// "yyyy-mm-dd", or "yyyy-mm-dd hh:nn:ss" when there is a time of day.
std::string qvDateToStr(double dateTime);
// The date in text (the forms qvDateToStr writes, and ISO forms), else defaultValue.
double qvStrToDateTime(const std::string& text, double defaultValue);

// Sorts list by compare(a, b), which answers < 0, 0 or > 0. Stable: equal items keep their order.
// Works on any list with random-access iterators (std::vector, QList).
template <class List, class Compare>
void doListSort(List& list, Compare compare) {
  std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return compare(a, b) < 0; });
}
