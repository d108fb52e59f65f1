#pragma once
// Internal to the data-access folder: the making of the embedded stores' files.

#include <functional>
#include <string>

class Store;

// The SQLite file at path with the schema and the demo data, and what fill adds, made once: built
// under a name of this process and linked in place (a failed start leaves no half store; of two
// programs starting at once the second keeps the first one's file). Answers "sqlite:PATH", or ""
// with the error text.
std::string MakeStoreFileOnce(const std::string& path, const std::function<void(Store&)>& fill, std::string* error);
