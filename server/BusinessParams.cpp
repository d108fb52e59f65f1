/*
 * Turns the caller's parameter text into checked values, refusing bad text with a BusinessError
 * whose words reach the caller. Account-set lists all go through ParseFundIdItems; ParseFundIds
 * removes repeats from its result and ParseOneFundId narrows that to one, so the three share one
 * syntax.
 */
#include "server/BusinessParams.h"

#include <algorithm>

#include "server/Admin.h"
#include "server/StoredTime.h"

namespace business {

std::string Quote(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  // s[n] is the first byte cut off; while it continues a character the cut moves back, so 40 bytes
  // of three-byte characters become 39.
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return std::string(s.substr(0, n)) + "…";
}

std::vector<int32_t> ParseFundIdItems(const std::string& text) {
  std::vector<int32_t> ids;
  std::string_view rest(text);
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  bool allBlank = std::all_of(rest.begin(), rest.end(), isBlank);
  // Blank text is an empty list, while "1,,2" and "1," are refused below for their empty item.
  if (allBlank) return ids;
  for (;;) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && isBlank(item.front())) item.remove_prefix(1);
    while (!item.empty() && isBlank(item.back())) item.remove_suffix(1);
    if (item.empty()) throw BusinessError("账套列表中有空项：" + Quote(text));
    int32_t id = 0;
    std::string error;
    if (!ParseAccountNumber(item, id, &error)) throw BusinessError(error);
    ids.push_back(id);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return ids;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  // The search resumes behind the inserted text, so a replacement containing what is not replaced
  // again; what must not be empty, or the loop would never end.
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += with.size())
    text.replace(p, what.size(), with);
  return text;
}

std::vector<int32_t> ParseFundIds(const std::string& text) {
  std::vector<int32_t> ids;
  std::unordered_set<int32_t> seen;
  for (int32_t id : ParseFundIdItems(text))
    if (seen.insert(id).second) ids.push_back(id);
  return ids;
}

int32_t ParseOneFundId(const std::string& text, const char* attr) {
  std::vector<int32_t> ids = ParseFundIds(text);
  if (ids.empty()) throw BusinessError(std::string("缺少参数：") + attr);
  // Repeats are already gone from ids, so the comma test is what refuses "5,5".
  if (ids.size() > 1 || text.find(',') != std::string::npos) throw BusinessError("只能指定一个账套：" + Quote(text));
  return ids[0];
}

RsField Field(const char* name, TFieldType type, int size, bool nullable) {
  RsField f;
  f.name = name;
  f.type = type;
  f.size = size;
  f.nullable = nullable;
  return f;
}

std::string ParseDay(const Params& params, const char* name) {
  const char* v = params.Find(name);
  if (!v || !*v) return {};
  std::string day = v;
  int64_t seconds = 0;
  if (day.size() != 10 || !StoredTimeSeconds(day + " 00:00:00", seconds))
    throw BusinessError(std::string(name) + "不是有效的日期（yyyy-mm-dd）：" + Quote(day));
  return day;
}

}  // namespace business
