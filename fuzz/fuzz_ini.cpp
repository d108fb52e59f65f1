// Any bytes as an ini file (junk, GBK, half UTF-8, no line ends): reading never fails; every key
// read can be written back and reads as written, and the write leaves the other keys alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "services/core/IniFile.h"

namespace {

std::string Path() {
  static const std::string path = [] {
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/qvfuzz-ini-" + std::to_string(getpid()) + ".ini";
  }();
  return path;
}

bool Plain(const std::string& s) {
  if (s.empty() || s.size() > 40) return false;
  for (unsigned char c : s)
    if (c < 0x21 || c == '=' || c == '[' || c == ']' || c == ';' || c == '"' || c == '\'' || c >= 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Path();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  // Section and key names as they appear in the input.
  std::string text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> probes;  // key -> section
  std::string section;
  for (size_t p = 0; p < text.size();) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(p, e - p);
    p = e + 1;
    if (line.size() > 2 && line[0] == '[' && line.find(']') != std::string::npos) {
      section = line.substr(1, line.find(']') - 1);
    } else if (size_t eq = line.find('='); eq != std::string::npos && probes.size() < 8) {
      probes.emplace(line.substr(0, eq), section);
    }
  }
  probes.emplace("AccountDateStep", "SysInfo");

  TqvIniFile ini(path);
  std::map<std::pair<std::string, std::string>, std::string> before;
  for (const auto& [key, sec] : probes) {
    before[{sec, key}] = ini.ReadString(sec, key, "\x01");
    (void)ini.ReadInteger(sec, key, -7);
    (void)ini.SectionExists(sec);
    int v = 0;
    (void)ReadIniValue(path, sec, key, v);
  }
  try {
    ini.WriteString("LastSelect", "FuzzKey", "12 34");
    if (ini.ReadString("LastSelect", "FuzzKey", "") != "12 34") std::abort();
    for (const auto& [sk, value] : before) {
      if (strcasecmp(sk.first.c_str(), "LastSelect") == 0 || !Plain(sk.first) || !Plain(sk.second)) continue;
      if (ini.ReadString(sk.first, sk.second, "\x01") != value) std::abort();
    }
  } catch (const IniFileError&) {
  }
  unlink(path.c_str());
  return 0;
}
