/*
 * Runs a function in a forked child that has given up root for another uid, and reduces the
 * child's end to one int. The constructor chooses the uid and tries the switch once, leaving a
 * reason if it fails. A child from Start stays a zombie after it ends until Wait or Stop collects
 * it.
 */
#include "tests/common/OtherUser.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

OtherUser::OtherUser() {
  if (geteuid() != 0) {
    why_ = "acting as a second local user needs root (the tests run as root in CI)";
    return;
  }
  if (passwd* pw = getpwnam("nobody")) {
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
  }
  if (uid_ == 0) {
    why_ = "the user nobody is root here";
    return;
  }
  if (Run([] { return 0; }) != 0) why_ = "cannot switch to uid " + std::to_string(uid_) + " here";
}

pid_t OtherUser::Start(const std::function<int()>& fn) const {
  // Unflushed output would be copied into the child and could appear twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Groups go before the uid, since without root they can no longer be changed.
  if (setgroups(0, nullptr) != 0 || setresgid(gid_, gid_, gid_) != 0 || setresuid(uid_, uid_, uid_) != 0 ||
      geteuid() != uid_)
    _exit(126);
  // _exit skips the exit handlers inherited from the test process.
  _exit(fn());
}

int OtherUser::Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // Death by signal maps above 128: SIGTERM, 15, gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int OtherUser::Run(const std::function<int()>& fn) const { return Wait(Start(fn)); }

int OtherUser::Stop(pid_t pid) {
  kill(pid, SIGTERM);
  return Wait(pid);
}

SharedFolder::SharedFolder(mode_t mode) {
  char tmpl[] = "/tmp/qvshared.XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  chmod(path_.c_str(), mode);
}

SharedFolder::~SharedFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

int ModeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}
