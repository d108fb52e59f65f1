#pragma once
// The changed-at times as the stores keep them (SQLite: "YYYY-MM-DD HH:MM:SS" text, PostgreSQL:
// seconds since 1970 as the SELECT asks) and as the answers carry them.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/RecordsetXml.h"
#include "server/Store.h"

namespace business {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 in days since 1899-12-30

// The stored text's fields; false for any other text (or no real moment).
bool ReadStoredTime(std::string_view t, int& y, int& mo, int& d, int& h, int& mi, int& sec);
// The stored text as seconds since 1970; false as ReadStoredTime.
bool StoredTimeSeconds(std::string_view t, int64_t& seconds);
// Unix seconds as the answer's dateTime text, yyyy-mm-ddThh:nn:ss; false outside the years 1 to 9999.
bool IsoFromUnixSeconds(int64_t seconds, char (&iso)[19]);

// A stored changed-at column as the SELECT names it, read back by StoredTime or AddStoredTime.
std::string TimeSelect(Store& store, const char* column);
// The stored time of column col of r in days since 1899-12-30.
double StoredTime(Store& store, const SqlRow& r, int col);
// The same written as the answer's next cell: every row of a long list passes here. On PostgreSQL
// it reads the row only, so the parts of a long answer may call it at once; only an SQLite text
// of another form asks the store.
void AddStoredTime(RecordsetXmlWriter& out, Store& store, const SqlRow& r, int col);

}  // namespace business
