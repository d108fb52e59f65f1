#pragma once
// The demo store: a file of its own beside the default store, with the demo data and a demo
// operator, so that trying the program never makes anyone the administrator of a real store.

#include <string>

inline constexpr const char* kDemoStoreValue = "demo";  // [Host] Store=demo, qvhost --demo
inline constexpr const char* kDemoStoreOperator = "demo";
inline constexpr const char* kDemoStoreOperatorName = "演示用户";

// $XDG_DATA_HOME (or ~/.local/share)/qvZTFZRWH/demo.db
std::string DemoStorePath();
// Creates the demo store when it does not exist; returns its connection string ("sqlite:PATH"), or
// "" with the error text.
std::string EnsureDemoStore(std::string* error = nullptr);
