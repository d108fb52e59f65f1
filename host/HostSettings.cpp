/*
 * Reads the host's settings from a list of ini files and publishes the grid colors in a shared
 * memory block that other code in the process finds by the application's handle. Each key is
 * looked up separately, so one file may give the store and another the colors. The block is
 * removed by its destructor or, when a signal ends the program, by a handler that works from the
 * file-level variables below. Those variables belong to one block at a time, the one recorded in
 * gSignalOwner.
 */
#include "host/HostSettings.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "platform/os/SharedMemory.h"
#include "pubutils/qvPubUtils.h"
#include "services/core/IniFile.h"

namespace {

// The block's file, removed by the signal handler: a signal that ends the program (interrupt,
// termination, a crash) skips the destructors.
char gBlockFile[128] = {0};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Runs parallel to kEndingSignals: entry i holds the action that signal i had before the block was
// made.
struct sigaction gFormerActions[std::size(kEndingSignals)];
const void* gSignalOwner = nullptr;  // the block whose file the handler removes

// Removes the block, then lets the signal do what it did before (end the program, or a sanitizer's
// report).
void RemoveBlockOnSignal(int sig) {
  // A handler may call only async-signal-safe functions, which is why the path was formatted
  // beforehand and unlink is called directly.
  if (gBlockFile[0]) unlink(gBlockFile);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i)
    if (kEndingSignals[i] == sig) sigaction(sig, &gFormerActions[i], nullptr);
  // The signal is blocked while its handler runs, so this one stays pending until the return and
  // then meets the restored action.
  raise(sig);
}

// A key of [Host] from the first file that gives it a value.
std::string ReadString(const std::vector<TqvIniFile>& files, const char* key, const std::string& fallback) {
  // An empty value counts as absent, so a blank key in an earlier file does not hide a later
  // file's value.
  for (const TqvIniFile& ini : files)
    if (std::string value = ini.ReadString("Host", key, ""); !value.empty()) return value;
  return fallback;
}

void ReadColor(const std::vector<TqvIniFile>& files, const char* key, int32_t& color) {
  std::string text = ReadString(files, key, "");
  int32_t parsed = 0;
  // Text that does not parse leaves the default color standing, without a message; later files are
  // not tried for it.
  if (!text.empty() && ParseHostColor(text, parsed)) color = parsed;
}

bool ParseSeconds(const std::string& text, int& ms) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  // Written as !(v > 0) so that NaN is refused along with zero and negatives. The upper limit of
  // one day also keeps the milliseconds well within an int.
  if (text.empty() || errno || *end || !(v > 0) || v > 86400) return false;
  // Rounds to the nearest millisecond: 2.5 gives 2500, while 0.0001 gives 0 and is refused by the
  // next line.
  ms = static_cast<int>(v * 1000 + 0.5);
  return ms > 0;
}

}  // namespace

// Accepts #RRGGBB or a plain integer. color is written only on success, which ReadColor relies on
// to keep its default.
bool ParseHostColor(const std::string& text, int32_t& color) {
  if (text.size() == 7 && text[0] == '#') {
    unsigned rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
      char c = text[i];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      rgb = rgb * 16 + static_cast<unsigned>(d);
    }
    // Swaps red and blue, as the stored value has red in the lowest byte: #102030 becomes
    // 0x302010.
    color = static_cast<int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    return true;
  }
  char* end = nullptr;
  errno = 0;
  // Base 0 lets the prefix decide: 0x for hexadecimal, a leading 0 for octal, otherwise decimal.
  long long v = std::strtoll(text.c_str(), &end, 0);
  // The range covers both signed and unsigned spellings of 32 bits, so -1 and 0xFFFFFFFF give the
  // same color.
  if (text.empty() || errno || *end || v < INT32_MIN || v > 0xFFFFFFFFLL) return false;
  color = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

HostSettings ReadHostSettings(const std::string& iniPath) {
  return ReadHostSettings(std::vector<std::string>{iniPath});
}

HostSettings ReadHostSettings(const std::vector<std::string>& iniPaths) {
  HostSettings s;
  std::vector<TqvIniFile> files;
  for (const std::string& path : iniPaths) files.emplace_back(path);
  s.user = ReadString(files, "User", s.user);
  s.store = ReadString(files, "Store", s.store);
  s.schema = ReadString(files, "Schema", s.schema);
  s.language = ReadString(files, "Language", s.language);
  for (auto [key, ms] :
       {std::pair<const char*, int*>{"LockTimeout", &s.lockTimeoutMs}, {"StatementTimeout", &s.statementTimeoutMs}}) {
    std::string text = ReadString(files, key, "");
    // A bad timeout is recorded rather than thrown, and THost::Login raises it before opening the
    // store. Only the first one is kept, though the second key is still parsed.
    if (!text.empty() && !ParseSeconds(text, *ms) && s.invalid.empty())
      s.invalid = std::string("[Host] ") + key + " must be a number of seconds, not '" + text + "'";
  }
  ReadColor(files, "GridRowColor", s.gridRowColor);
  ReadColor(files, "GridAltRowColor", s.gridAltRowColor);
  ReadColor(files, "GridSelectedColor", s.gridSelectedColor);
  ReadColor(files, "GridStateFontColor", s.gridStateFontColor);
  return s;
}

THostSettingsBlock::THostSettingsBlock(int32_t handle, const HostSettings& settings,
                                       const std::function<int32_t()>& nextHandle)
    : handle_(handle), name_(GlobalMemoryName(handle)), block_(std::make_unique<SharedMemoryBlock>()) {
  // Makes at most 100 attempts, taking a new handle and name after each failure; without
  // nextHandle the first failure throws. handle_ and name_ end up describing the block actually
  // created.
  for (int tries = 1; !block_->CreateExclusive(name_, kGlobalMemorySize); ++tries) {
    if (!nextHandle || tries >= 100) throw HostError("the shared memory name " + name_ + " is taken");
    handle_ = nextHandle();
    name_ = GlobalMemoryName(handle_);
  }
  auto* v = static_cast<TGlobalMemoryVariant*>(block_->Data());
  v->GridRowColor = settings.gridRowColor;
  v->GridAltRowColor = settings.gridAltRowColor;
  v->GridSelectedColor = settings.gridSelectedColor;
  v->GridStateFontColor = settings.gridStateFontColor;
  if (gSignalOwner) return;  // one block per process is the host's; a second one is a test's
  gSignalOwner = this;
  // The format adds no separator, so name_ must bring its own leading slash. The path is complete
  // before the first handler is installed.
  std::snprintf(gBlockFile, sizeof gBlockFile, "/dev/shm%s", name_.c_str());
  struct sigaction remove {};
  remove.sa_handler = RemoveBlockOnSignal;
  sigemptyset(&remove.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &remove, &gFormerActions[i]);
}

THostSettingsBlock::~THostSettingsBlock() {
  // Only the owner puts the former actions back; a second block going away must not disarm the
  // handler that guards the first.
  if (gSignalOwner == this) {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &gFormerActions[i], nullptr);
    gBlockFile[0] = 0;
    gSignalOwner = nullptr;
  }
  block_->Close();
  SharedMemoryBlock::Remove(name_);
}
