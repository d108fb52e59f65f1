#pragma once
// Ini files of the shared control library. Every write rewrites the file through a temporary file
// and a rename, so a failure never leaves a half-written file; other sections, keys, comments and
// blank lines are kept. A file that is not valid UTF-8 is read as GBK.

#include <stdexcept>
#include <string>
#include <vector>

class IniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The application's settings file: $QV_INI_FILE when set, else
// ($XDG_CONFIG_HOME or ~/.config)/qvlib/qvLib.ini.
std::string IniFilename();

// Reads an integer key into value; an absent key (or one that is not an integer) leaves value as it
// was. True when the value was read.
bool ReadIniValue(const std::string& file, const std::string& section, const std::string& key, int& value);

class TqvIniFile {
 public:
  explicit TqvIniFile(std::string fileName) : fileName_(std::move(fileName)) {}
  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  bool SectionExists(const std::string& section) const;
  // IniFileError when the file cannot be written; the former file is then unchanged.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void DeleteKey(const std::string& section, const std::string& key);

 private:
  std::vector<std::string> Load() const;
  void Save(const std::vector<std::string>& lines) const;
  std::string fileName_;
};
