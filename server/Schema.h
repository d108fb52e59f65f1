#pragma once
// The store's schema, the same in meaning on SQLite and PostgreSQL, with a version number and the
// steps that bring an older store up to date.

#include <stdexcept>

#include "server/Store.h"

constexpr int kSchemaVersion = 4;

class SchemaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates or upgrades the schema up to targetVersion in one transaction; SchemaError for a store
// written by a newer program.
void EnsureSchema(Store& store, int targetVersion = kSchemaVersion);
int SchemaVersion(Store& store);  // 0 for an empty store
