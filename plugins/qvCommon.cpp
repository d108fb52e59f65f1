// libqvCommon.so: the maker's common functions the module looks up at run time.

#include <string>
#include <utility>
#include <vector>

#include "platform/data/StringList.h"
#include "platform/data/Variant.h"
#include "services/dataaccess/DataAccess.h"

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
