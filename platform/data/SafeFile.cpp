/*
 * Writes the text to a uniquely named temporary beside the target, so the closing rename stays
 * within one file system and swaps the file in one step.
 */
#include "platform/data/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

bool WriteFileWhole(const std::string& path, std::string_view text, std::string& error) {
  std::string tmp = path + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // A new file is the operator's alone; a rewritten one keeps the mode it was given.
  struct stat st;
  // mkstemp creates the file with mode 0600; the mask drops the file type bits from st_mode.
  fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600);
  size_t done = 0;
  bool ok = true;
  int err = 0;
  while (done < text.size()) {
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      // Kept at once, because the later close and unlink may overwrite errno.
      err = errno;
      break;
    }
    // A write may take fewer bytes than asked, so the loop goes on from here.
    done += static_cast<size_t>(w);
  }
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && std::rename(name.data(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(name.data());
    error = std::strerror(err);
  }
  return ok;
}
