/*
 * Helpers that pick a value, split text and convert numbers and dates, keeping no state and
 * leaving the parsing to the platform's text functions.
 */
#include "services/core/Utils.h"

Variant IIF(bool condition, const Variant& a, const Variant& b) { return condition ? a : b; }

std::vector<std::string> StrToArray(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  // find would match an empty separator at p without moving on, so the loop below would never end.
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t p = 0;
  for (;;) {
    size_t e = text.find(separator, p);
    if (e == std::string::npos) {
      pieces.push_back(text.substr(p));
      return pieces;
    }
    pieces.push_back(text.substr(p, e - p));
    p = e + separator.size();
  }
}

bool isNumeric(const std::string& text) {
  double v;
  return TextToFloat(text, v);
}

std::string qvDateToStr(double dateTime) { return DateTimeToText(dateTime); }

double qvStrToDateTime(const std::string& text, double defaultValue) {
  double dt;
  return TextToDateTime(text, dt) ? dt : defaultValue;
}
