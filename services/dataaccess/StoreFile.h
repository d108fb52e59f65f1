#pragma once
// What an SQLite file chosen as a store holds, looked at read-only before the program writes to it.

#include <string>

// True when the file is an SQLite database of another program: it has tables, and not this
// program's (no qv_schema). `tables` receives the first few of its table names. A new or empty file,
// one of ours, or one that is no database at all (the store's own open tells why) answers false.
bool IsOtherProgramsDatabase(const std::string& path, std::string* tables = nullptr);
