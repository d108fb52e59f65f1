/*
 * Gathers the outcome of a series of writes and tells it in one text. Refusals are turned into
 * finished lines as they come in, a stop keeps its reason apart from them, and the counts and the
 * ten-line cut are applied only when the text is asked for.
 */
#include "maintenance/qvZTFZRWH_Report.h"

namespace {

// Whether the text names the account set `code` (as a whole number), as the server's own
// refusals do ("账套3已有负责人", "账套不存在：3").
bool Names(const std::string& text, const std::string& code) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // A hit counts only when no digit touches it on either side: code 3 is found in "账套3已有负责人" but
  // not in "账套13" or "账套30". A rejected hit moves the search on by one byte.
  for (size_t at = text.find(code); at != std::string::npos; at = text.find(code, at + 1)) {
    size_t end = at + code.size();
    if ((at == 0 || !digit(text[at - 1])) && (end == text.size() || !digit(text[end]))) return true;
  }
  return false;
}

constexpr size_t kShownLines = 10;

}  // namespace

void TWriteReport::Refused(const std::string& codes, const std::string& reason) {
  const bool one = codes.find(',') == std::string::npos;
  std::string why = reason.empty() ? std::string("未知原因") : reason;
  // The prefix is left out only for a single account set that the reason already names; codes
  // "3,4" always get it.
  lines_.push_back(one && Names(why, codes) ? why : "账套" + codes + "：" + why);
}

void TWriteReport::Stopped(const std::string& reason) {
  stopped_ = true;
  stopReason_ = reason.empty() ? std::string("数据库不可用") : reason;
}

std::string TWriteReport::Text() const {
  if (planned_ == 1 && written_ == 0 && lines_.size() + (stopped_ ? 1 : 0) == 1)
    return stopped_ ? stopReason_ : lines_.front();
  std::string text = "已" + verb_ + std::to_string(written_) + "个账套，未" + verb_ +
                     std::to_string(NotWrittenCount()) + "个：";
  if (stopped_) text += "\n" + stopReason_;
  for (size_t i = 0; i < lines_.size() && i < kShownLines; ++i) text += "\n" + lines_[i];
  // With 12 refusals ten are shown and this line gives the total, 12, not the 2 left out.
  if (lines_.size() > kShownLines) text += "\n……等" + std::to_string(lines_.size()) + "项";
  return text;
}

std::string AccountSetLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size() && i < kShownLines; ++i) text += (i ? "\n" : "") + lines[i];
  if (lines.size() > kShownLines) text += "\n等共" + std::to_string(lines.size()) + "个账套";
  return text;
}
