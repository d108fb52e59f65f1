#pragma once
// Paths of the running program and of loaded libraries.

#include <string>
#include <vector>

std::string ExecutablePath();                 // full path of the running executable
std::string ExecutableDir();
std::string LibraryPathOf(const void* symbol); // the file of the shared object holding symbol, or ""
// The host's configuration file: the executable's full path with its extension replaced by ".ini"
// (appended when it has none).
std::string HostIniPath();
// Where the host's settings are looked up, key by key, the first file holding a key giving it: the
// user's ($XDG_CONFIG_HOME/qvZTFZRWH/qvhost.ini), the system's (/etc/qvZTFZRWH/qvhost.ini), then
// HostIniPath() (the build tree's, beside the executable).
std::vector<std::string> HostIniPaths();
// The user's folders (XDG), created on demand by the callers that write there.
std::string UserConfigDir();
std::string UserDataDir();
std::string UserDocumentsDir();
