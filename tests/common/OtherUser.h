#pragma once
// A second local user on this machine, for tests of what another person logged in beside the
// operator can do: nobody (else uid and gid 65534), acting in a child process that has dropped
// to that user. Needs root (the tests run as root in CI); elsewhere Available() is false with the
// reason, for a skip.

#include <sys/types.h>

#include <functional>
#include <string>

class OtherUser {
 public:
  OtherUser();
  bool Available() const { return why_.empty(); }
  const std::string& WhyNot() const { return why_; }
  uid_t Uid() const { return uid_; }
  // Runs fn as that user in a child process; the child's exit code is fn's result (126 when it
  // could not switch user). Start returns at once with the child's pid, Run waits for it.
  pid_t Start(const std::function<int()>& fn) const;
  int Run(const std::function<int()>& fn) const;
  static int Wait(pid_t pid);
  static int Stop(pid_t pid);  // SIGTERM to a child of Start, then its exit code

 private:
  uid_t uid_ = 65534;
  gid_t gid_ = 65534;
  std::string why_;
};

// A folder in /tmp that every local user may write: mode 0777 (a shared folder) or 01777 (sticky,
// like /tmp itself). Removed with its contents at the end.
class SharedFolder {
 public:
  explicit SharedFolder(mode_t mode);
  ~SharedFolder();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The file's permission bits (07777), or -1 when it is missing; a symbolic link is not followed.
int ModeOf(const std::string& path);
