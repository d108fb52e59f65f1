#pragma once
// Paths of the running program and of loaded libraries.

#include <string>

std::string ExecutablePath();                 // full path of the running executable
std::string ExecutableDir();
std::string LibraryPathOf(const void* symbol); // the file of the shared object holding symbol, or ""
// The host's configuration file: the executable's full path with its extension replaced by ".ini"
// (appended when it has none).
std::string HostIniPath();
// The user's folders (XDG), created on demand by the callers that write there.
std::string UserConfigDir();
std::string UserDataDir();
std::string UserDocumentsDir();
