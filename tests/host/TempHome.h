/*
 * Changes the process environment on construction and restores it on destruction, so it must be
 * created before the code that reads these variables and outlive it.
 */
#pragma once
// HOME and the XDG folders pointed at a temporary folder for one test, and put back after it.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TempHome {
 public:
  explicit TempHome(const std::string& prefix = "qvhost_home_")
      : dir_(std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()))) {
    // The folder is named after the process id, so leftovers of an earlier process with the same
    // id are cleared first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(v);
      // Unset is kept apart from empty, so the destructor can unset a variable again.
      saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
    }
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  ~TempHome() {
    for (const auto& [name, value] : saved_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    std::filesystem::remove_all(dir_);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
