#pragma once
// The store's schema, the same in meaning on SQLite and PostgreSQL, with a version number and the
// steps that bring an older store up to date.

#include <stdexcept>
#include <string>

#include "server/Store.h"

constexpr int kSchemaVersion = 6;

class SchemaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates or upgrades the schema up to targetVersion in one transaction; SchemaError for a store
// written by a newer program.
void EnsureSchema(Store& store, int targetVersion = kSchemaVersion);
int SchemaVersion(Store& store);  // 0 for an empty store

// PostgreSQL: takes CREATE on the store's schema from PUBLIC (qvserver init, every upgrade), when
// the caller owns the schema. Nothing on SQLite.
void CloseSchemaToOthers(Store& store);
// PostgreSQL: "" when no role but the owners may create objects in a schema of the session's
// search path, else the one line that says how to mend it. "" on SQLite.
std::string SchemaOpenToOthers(Store& store);
// PostgreSQL: the zone in which the store writes and shows changed-at times (a name such as
// Asia/Shanghai, SchemaError otherwise); qvserver init writes the server's zone when none is set.
void SetStoreTimeZone(Store& store, const std::string& zone);
std::string StoreTimeZone(Store& store);  // "" on SQLite
