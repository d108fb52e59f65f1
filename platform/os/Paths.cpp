/*
 * Works out where the program runs from and where its settings and the user's files belong, asking
 * the kernel, the dynamic loader and the environment. The other host paths build on
 * ExecutablePath(), and the user folders share Home() as their fallback. Nothing here creates a
 * folder.
 */
#include "platform/os/Paths.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <limits.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink() adds no terminator, which is why one byte of buf was held back.
  buf[n] = 0;
  return buf;
}

std::string ExecutableDir() { return fs::path(ExecutablePath()).parent_path().string(); }

std::string LibraryPathOf(const void* symbol) {
  Dl_info info{};
  if (dladdr(symbol, &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

std::string HostIniPath() {
  fs::path p(ExecutablePath());
  p.replace_extension(".ini");
  return p.string();
}

std::vector<std::string> HostIniPaths() {
  return {UserConfigDir() + "/qvZTFZRWH/qvhost.ini", "/etc/qvZTFZRWH/qvhost.ini", HostIniPath()};
}

static std::string Home() {
  const char* h = std::getenv("HOME");
  return h && *h ? h : "/tmp";
}

static std::string XdgDir(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  // An empty or relative value is ignored; with HOME unset too, the configuration folder becomes
  // /tmp/.config.
  if (v && *v && fs::path(v).is_absolute()) return v;
  return Home() + "/" + fallback;
}

std::string UserConfigDir() { return XdgDir("XDG_CONFIG_HOME", ".config"); }
std::string UserDataDir() { return XdgDir("XDG_DATA_HOME", ".local/share"); }

std::string UserDocumentsDir() {
  if (const char* v = std::getenv("XDG_DOCUMENTS_DIR"); v && *v) return v;
  fs::path d = fs::path(Home()) / "Documents";
  return d.string();
}
