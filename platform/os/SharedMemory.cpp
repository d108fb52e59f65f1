#include "platform/os/SharedMemory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

OSError::OSError(int code, const std::string& what)
    : std::runtime_error(what + ": " + std::strerror(code) + " (" + std::to_string(code) + ")"), code_(code) {}

SharedMemoryBlock::~SharedMemoryBlock() { Close(); }

namespace {

// An object is only used when it is this user's and nobody else may read or write it: one made in
// advance by another user could be read, repainted or held against us.
void CheckPrivate(int fd, const std::string& name, size_t size) {
  struct stat st {};
  if (fstat(fd, &st) != 0) throw OSError(errno, "cannot inspect shared memory " + name);
  if (st.st_uid != geteuid())
    throw OSError(EPERM, "shared memory " + name + " belongs to another user (uid " + std::to_string(st.st_uid) +
                             "), refused");
  if (st.st_mode & 077) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    throw OSError(EPERM, "shared memory " + name + " is open to other users (mode " + mode + "), refused");
  }
  if (static_cast<size_t>(st.st_size) < size)
    throw OSError(EINVAL, "shared memory " + name + " holds " + std::to_string(st.st_size) + " bytes, " +
                              std::to_string(size) + " needed");
}

// Why an existing object could not be opened: another user's is named as such.
[[noreturn]] void OpenFailed(int e, const std::string& name) {
  struct stat st {};
  if (e == EACCES && stat(("/dev/shm" + name).c_str(), &st) == 0 && st.st_uid != geteuid())
    throw OSError(e, "shared memory " + name + " belongs to another user (uid " + std::to_string(st.st_uid) +
                         "), refused");
  throw OSError(e, "cannot open shared memory " + name);
}

// A new object of size bytes, zero-filled and 0600 whatever the umask; -1 with errno (EEXIST: the name is taken).
int CreateNew(const std::string& name, size_t size) {
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return -1;
  if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    int e = errno;
    close(fd);
    shm_unlink(name.c_str());
    throw OSError(e, "cannot size shared memory " + name);
  }
  return fd;
}

}  // namespace

bool SharedMemoryBlock::OpenOrCreate(const std::string& name, size_t size, bool readOnlyMap) {
  Close();
  bool created = false;
  int fd = shm_open(name.c_str(), O_RDWR, 0);
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL: when two processes race, the loser opens the winner's block instead.
    fd = CreateNew(name, size);
    if (fd >= 0)
      created = true;
    else if (errno == EEXIST)
      fd = shm_open(name.c_str(), O_RDWR, 0);
  }
  if (fd < 0) OpenFailed(errno, name);
  Map(fd, name, size, readOnlyMap, created);
  return created;
}

bool SharedMemoryBlock::CreateExclusive(const std::string& name, size_t size) {
  Close();
  int fd = CreateNew(name, size);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw OSError(errno, "cannot create shared memory " + name);
  }
  Map(fd, name, size, false, true);
  return true;
}

void SharedMemoryBlock::Map(int fd, const std::string& name, size_t size, bool readOnlyMap, bool created) {
  try {
    CheckPrivate(fd, name, size);
  } catch (...) {
    close(fd);
    if (created) shm_unlink(name.c_str());
    throw;
  }
  void* p = mmap(nullptr, size, readOnlyMap ? PROT_READ : (PROT_READ | PROT_WRITE), MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    int e = errno;
    close(fd);
    if (created) shm_unlink(name.c_str());
    throw OSError(e, "cannot map shared memory " + name);
  }
  fd_ = fd;
  data_ = p;
  size_ = size;
  name_ = name;
}

void SharedMemoryBlock::Close() {
  if (data_) munmap(data_, size_);
  if (fd_ >= 0) close(fd_);
  data_ = nullptr;
  fd_ = -1;
  size_ = 0;
}

void SharedMemoryBlock::Remove(const std::string& name) { shm_unlink(name.c_str()); }
