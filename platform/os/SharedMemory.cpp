#include "platform/os/SharedMemory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

OSError::OSError(int code, const std::string& what)
    : std::runtime_error(what + ": " + std::strerror(code) + " (" + std::to_string(code) + ")"), code_(code) {}

SharedMemoryBlock::~SharedMemoryBlock() { Close(); }

bool SharedMemoryBlock::OpenOrCreate(const std::string& name, size_t size, bool readOnlyMap) {
  Close();
  bool created = false;
  int fd = shm_open(name.c_str(), O_RDWR, 0);
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL: when two processes race, the loser opens the winner's block instead.
    fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      created = true;
      if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        int e = errno;
        close(fd);
        shm_unlink(name.c_str());
        throw OSError(e, "cannot size shared memory " + name);
      }
    } else if (errno == EEXIST) {
      fd = shm_open(name.c_str(), O_RDWR, 0);
    }
  }
  if (fd < 0) throw OSError(errno, "cannot open shared memory " + name);

  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    throw OSError(e, "cannot inspect shared memory " + name);
  }
  if (static_cast<size_t>(st.st_size) < size) {
    close(fd);
    throw OSError(EINVAL, "shared memory " + name + " holds " + std::to_string(st.st_size) +
                              " bytes, " + std::to_string(size) + " needed");
  }
  void* p = mmap(nullptr, size, readOnlyMap ? PROT_READ : (PROT_READ | PROT_WRITE), MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    int e = errno;
    close(fd);
    throw OSError(e, "cannot map shared memory " + name);
  }
  fd_ = fd;
  data_ = p;
  size_ = size;
  name_ = name;
  return created;
}

void SharedMemoryBlock::Close() {
  if (data_) munmap(data_, size_);
  if (fd_ >= 0) close(fd_);
  data_ = nullptr;
  fd_ = -1;
  size_ = 0;
}

void SharedMemoryBlock::Remove(const std::string& name) { shm_unlink(name.c_str()); }
