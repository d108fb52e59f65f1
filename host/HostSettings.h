#pragma once
// The host's settings: [Host] of its ini files, and the shared settings block it publishes.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class SharedMemoryBlock;

// A start-up failure, told to the operator as one line.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The host's own settings: [Host] of its ini file, missing file or keys giving the defaults.
struct HostSettings {
  // Empty: admin on the embedded store; on PostgreSQL the database role is the operator.
  std::string user;
  std::string store;
  std::string language;  // [Host] Language: empty for Chinese, "system", or a locale name
  // PostgreSQL: the store's schema (empty: the conninfo's search_path, else public), and the
  // longest waits in milliseconds (0: 5 s for a lock, 30 s for a statement; on SQLite the lock
  // wait, 10 s by default). Given in seconds in the file.
  std::string schema;
  int lockTimeoutMs = 0;
  int statementTimeoutMs = 0;
  std::string invalid;  // a setting that could not be read, refused at login
  // VCL colour values (0x00BBGGRR).
  int32_t gridRowColor = 0x00FFFFFF;  // white
  int32_t gridAltRowColor = 0x00FBF5EF;  // a light blue-grey
  int32_t gridSelectedColor = 0x00F5D9B3;  // a clear light blue
  int32_t gridStateFontColor = 0x000000FF;  // red
};
HostSettings ReadHostSettings(const std::string& iniPath);
// Key by key from the first of the files that holds it (HostIniPaths()).
HostSettings ReadHostSettings(const std::vector<std::string>& iniPaths);
// "#RRGGBB" or a VCL colour number (decimal or 0x...); false when it is neither.
bool ParseHostColor(const std::string& text, int32_t& color);

// The shared settings block of the application handle, published for the host's lifetime: created
// afresh and private (0600, exclusively: an object that already has the name, whoever made it, is
// never adopted nor removed; nextHandle gives another handle to try), filled with the colours,
// and removed when this object goes, also on a failed start. HostError when no name is free.
class THostSettingsBlock {
 public:
  THostSettingsBlock(int32_t handle, const HostSettings& settings, const std::function<int32_t()>& nextHandle = {});
  ~THostSettingsBlock();
  THostSettingsBlock(const THostSettingsBlock&) = delete;
  THostSettingsBlock& operator=(const THostSettingsBlock&) = delete;
  const std::string& Name() const { return name_; }
  int32_t Handle() const { return handle_; }

 private:
  int32_t handle_;
  std::string name_;
  std::unique_ptr<SharedMemoryBlock> block_;
};
