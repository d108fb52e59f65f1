/*
 * Judges from the table names in sqlite_master, read through a read-only connection, whether an
 * SQLite file belongs to another program.
 */
#include "services/dataaccess/StoreFile.h"

#include <sqlite3.h>

bool IsOtherProgramsDatabase(const std::string& path, std::string* tables) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed open can still hand back a handle that needs closing; closing null does nothing.
    sqlite3_close(db);
    return false;
  }
  bool ours = false;
  int count = 0;
  std::string names;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(
          db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'", -1, &st,
          nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const std::string n = name ? name : "";
      if (n == "qv_schema") ours = true;
      // Counting goes on past the three names kept: tables a, b, c, d give "a、b、c等".
      if (++count <= 3) names += (names.empty() ? "" : "、") + n;
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (tables) *tables = count > 3 ? names + "等" : names;
  // A file that is no database fails at the prepare, leaving count 0 and the answer false.
  return count > 0 && !ours;
}
