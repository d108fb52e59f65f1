#pragma once
// Files and folders of the operator's own: folders we make are 0700 and files 0600 whatever the
// umask, and a finished file reaches its place without any name another user could reach being
// opened twice or followed.

#include <string>

// Makes dir and the folders above it that are missing, each with mode 0700; folders that exist
// are left as they are. false with the system's reason in error otherwise.
bool MakePrivateDirs(const std::string& dir, std::string* error = nullptr);

// Creates path as a new, empty file with mode 0600, opened with `flags` (O_WRONLY, O_RDWR): an
// existing name, a symbolic link included, is refused. The descriptor, or -1 with errno.
int CreatePrivateFile(const std::string& path, int flags);

// The mode the user's umask gives a new document: 0666 & ~umask.
unsigned DocumentMode();

// A file written elsewhere under its final name's folder and moved into place when complete:
// a folder of its own (0700, random name) is made inside the target's folder, the writer
// opens WritePath() (reached through the folder's descriptor, so renaming or replacing the
// folder's name cannot redirect it), and Commit() flushes the file to disk, gives it its mode
// (Private: 0600; Document: DocumentMode(), for exports and prints the user hands on) and
// renames it over the target. Until then the target stays as it was; the destructor removes the
// private folder with whatever is left in it.
class TStagedFile {
 public:
  enum class Kind { Private, Document };
  explicit TStagedFile(const std::string& target, Kind kind = Kind::Private);
  ~TStagedFile();
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }  // the system's reason of the last failure
  const std::string& WritePath() const { return writePath_; }
  bool Commit();
  // After a refused Commit: the target name is held by a file of another user, which the folder
  // (a sticky one, as /tmp) does not let us replace.
  bool TargetOfAnotherUser() const { return targetOfAnotherUser_; }

 private:
  void RemovePrivateDir();
  std::string name_;       // the target's file name
  std::string privName_;   // the private folder's name inside the target's folder
  std::string writePath_;
  std::string error_;
  int dirFd_ = -1;         // the target's folder
  int privFd_ = -1;        // the private folder
  Kind kind_;
  bool committed_ = false;
  bool targetOfAnotherUser_ = false;
};
