// libqvCommon.so: the maker's common functions the module looks up at run time.

#include <chrono>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/StringList.h"
#include "services/DataAccess.h"

namespace {

// The local clock, for a process without a store connection.
double LocalNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  double ms = static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  double secondsOfDay = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ms / 1000.0;
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + secondsOfDay / 86400.0;
}

}  // namespace

// Fills values (codes) and captions (names) in parallel from the named dictionary; either list may
// be null. Both given lists are emptied first. Returns the number of entries (0 on failure).
extern "C" int FillDictionaryToItems(const char* dictName, TStringList* values, TStringList* captions) {
  std::vector<std::pair<std::string, std::string>> entries;
  if (!dictName || DataAccessDictionary(dictName, entries) < 0) return 0;
  if (values) values->Clear();
  if (captions) captions->Clear();
  for (const auto& [code, caption] : entries) {
    if (values) values->Add(code);
    if (captions) captions->Add(caption);
  }
  return static_cast<int>(entries.size());
}

// The server's clock in days since 1899-12-30; the local clock without a connection.
extern "C" double GetDatabaseDate() {
  double days = 0;
  return DataAccessDatabaseDate(days) ? days : LocalNow();
}
