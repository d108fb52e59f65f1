#include "platform/os/PrivateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string Reason(int e) { return std::strerror(e); }

// Twelve letters and digits from the kernel's random source.
std::string RandomTag() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[12];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  std::string tag;
  for (unsigned char b : bytes) tag += kChars[b % (sizeof kChars - 1)];
  return tag;
}

// The folder just made and opened must be ours and a folder: a name in a shared folder can be
// swapped between the mkdir and the open. Made 0700 whatever the umask.
bool OwnPrivateDir(int fd, std::string* error) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    if (error) *error = Reason(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    if (error) *error = "the new folder was replaced by someone else";
    return false;
  }
  if (fchmod(fd, 0700) != 0) {
    if (error) *error = Reason(errno);
    return false;
  }
  return true;
}

}  // namespace

bool MakePrivateDirs(const std::string& dir, std::string* error) {
  if (dir.empty()) return true;
  // Each prefix ending before a '/', then the whole path.
  std::vector<std::string> prefixes;
  for (size_t i = 1; i < dir.size(); ++i)
    if (dir[i] == '/' && dir[i - 1] != '/') prefixes.push_back(dir.substr(0, i));
  prefixes.push_back(dir);
  for (const std::string& p : prefixes) {
    struct stat st {};
    if (stat(p.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      if (error) *error = p + ": " + Reason(ENOTDIR);
      return false;
    }
    if (mkdir(p.c_str(), 0700) != 0) {
      if (errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;  // made meanwhile
      if (error) *error = p + ": " + Reason(errno);
      return false;
    }
    int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::string why;
    bool ok = fd >= 0 ? OwnPrivateDir(fd, &why) : (why = Reason(errno), false);
    if (fd >= 0) close(fd);
    if (!ok) {
      if (error) *error = p + ": " + why;
      return false;
    }
  }
  return true;
}

int CreatePrivateFile(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (fchmod(fd, 0600) != 0) {
    int e = errno;
    close(fd);
    unlink(path.c_str());
    errno = e;
    return -1;
  }
  return fd;
}

unsigned DocumentMode() {
  // Read from /proc: setting the umask to learn it would race with other threads creating files.
  unsigned mask = 022;
  bool known = false;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        known = true;
        break;
      }
    std::fclose(f);
  }
  if (!known) {
    const mode_t former = umask(077);
    umask(former);
    mask = former;
  }
  return 0666u & ~mask;
}

TStagedFile::TStagedFile(const std::string& target, Kind kind) : kind_(kind) {
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  name_ = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") {
    error_ = Reason(EISDIR);
    return;
  }
  dirFd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) {
    error_ = Reason(errno);
    return;
  }
  // A hidden name telling whose file it becomes, cut well below the name length limit.
  size_t cut = std::min<size_t>(name_.size(), 64);
  while (cut < name_.size() && cut > 0 && (static_cast<unsigned char>(name_[cut]) & 0xC0) == 0x80) --cut;
  const std::string stem = name_.substr(0, cut);
  // Another user who may write in the folder can rename our new folder away and put something
  // else under its name before we open it: that attempt is dropped and a new name drawn.
  for (int round = 0;; ++round) {
    for (int attempt = 0;; ++attempt) {
      privName_ = "." + stem + "." + RandomTag() + ".part";
      if (mkdirat(dirFd_, privName_.c_str(), 0700) == 0) break;
      if (errno != EEXIST || attempt >= 100) {
        error_ = Reason(errno);
        privName_.clear();
        return;
      }
    }
    privFd_ = openat(dirFd_, privName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    error_.clear();
    if (privFd_ >= 0 && OwnPrivateDir(privFd_, &error_)) break;
    if (privFd_ < 0) error_ = Reason(errno);
    if (privFd_ >= 0) close(privFd_);
    privFd_ = -1;
    // Not ours (or gone): our own folder, if it is still there by that name, is empty.
    unlinkat(dirFd_, privName_.c_str(), AT_REMOVEDIR);
    privName_.clear();
    if (round >= 20) return;
  }
  const std::string viaFd = "/proc/self/fd/" + std::to_string(privFd_);
  struct stat byFd {}, own {};
  // The descriptor's own path where the system offers one; the folder's name otherwise.
  if (stat(viaFd.c_str(), &byFd) == 0 && fstat(privFd_, &own) == 0 && byFd.st_ino == own.st_ino &&
      byFd.st_dev == own.st_dev)
    writePath_ = viaFd + "/" + name_;
  else
    writePath_ = dir + "/" + privName_ + "/" + name_;
}

TStagedFile::~TStagedFile() {
  RemovePrivateDir();
  if (dirFd_ >= 0) close(dirFd_);
}

bool TStagedFile::Commit() {
  if (!Ok() || committed_) return false;
  int fd = openat(privFd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error_ = Reason(errno);
    return false;
  }
  struct stat st {};
  int e = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  const mode_t mode = kind_ == Kind::Document ? DocumentMode() : 0600;
  if (e == 0 && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) e = errno;
  bool ok = e == 0;
  if (!ok) error_ = Reason(e);
  close(fd);
  if (!ok) return false;
  if (renameat(privFd_, name_.c_str(), dirFd_, name_.c_str()) != 0) {
    const int why = errno;
    error_ = Reason(why);
    struct stat held {};
    targetOfAnotherUser_ = (why == EPERM || why == EACCES) &&
                           fstatat(dirFd_, name_.c_str(), &held, AT_SYMLINK_NOFOLLOW) == 0 && held.st_uid != geteuid();
    return false;
  }
  committed_ = true;
  fsync(dirFd_);  // the new name on disk too; some file systems refuse, the file is in place anyway
  return true;
}

void TStagedFile::RemovePrivateDir() {
  if (privFd_ < 0) return;
  int scan = dup(privFd_);
  if (DIR* d = scan >= 0 ? fdopendir(scan) : nullptr) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& n : names) unlinkat(privFd_, n.c_str(), 0);
  } else if (scan >= 0) {
    close(scan);
  }
  // Only the folder we made goes: the name must still lead to it.
  struct stat own {}, named {};
  if (fstat(privFd_, &own) == 0 && fstatat(dirFd_, privName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      own.st_dev == named.st_dev && own.st_ino == named.st_ino)
    unlinkat(dirFd_, privName_.c_str(), AT_REMOVEDIR);
  close(privFd_);
  privFd_ = -1;
}
