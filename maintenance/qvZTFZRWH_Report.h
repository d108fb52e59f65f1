#pragma once
// What a loop of writes (the add dialog's adds and update, the list's deletes) did, told in one
// message box at its end instead of one box per account set.

#include <string>
#include <utility>
#include <vector>

class TWriteReport {
 public:
  // verb: what the loop does to an account set, "保存" or "删除".
  explicit TWriteReport(std::string verb) : verb_(std::move(verb)) {}

  void Planned(int count) { planned_ += count; }
  void Written(int count) { written_ += count; }
  // codes: the account sets of one refused call (comma text), reason: the server's text.
  void Refused(const std::string& codes, const std::string& reason);
  // The loop stops here: the rest of the planned account sets are not written.
  void Stopped(const std::string& reason);

  int WrittenCount() const { return written_; }
  int NotWrittenCount() const { return planned_ - written_; }
  bool AnyRefused() const { return !lines_.empty(); }
  bool IsStopped() const { return stopped_; }
  bool Empty() const { return lines_.empty() && !stopped_; }

  // One planned account set and one reason: the reason alone; else the head
  // "已保存n个账套，未保存m个：", the stop's reason on the next line, then a line per refused call
  // (the first ten).
  std::string Text() const;

 private:
  std::string verb_;
  int planned_ = 0, written_ = 0;
  std::vector<std::string> lines_;
  std::string stopReason_;
  bool stopped_ = false;
};

// The lines under a question that say what it acts on, one per account set: the first ten, then
// "等共N个账套".
std::string AccountSetLines(const std::vector<std::string>& lines);
