#pragma once
// Files replaced whole or not at all.

#include <string>
#include <string_view>

// Writes text to path through a temporary file in the same folder, flushed to disk and renamed
// over path (which keeps its permissions; a new file gets 0600). On failure path is as it was, no
// temporary is left, and error holds the system's reason.
bool WriteFileWhole(const std::string& path, std::string_view text, std::string& error);
