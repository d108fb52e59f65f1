/*
 * Keeps an ordered list of texts and turns it into delimited text or lines and back. The methods
 * that alter items end in Changed, which calls OnChange when no update is open. The two parsers
 * clear the list and fill it inside a BeginUpdate and EndUpdate pair, so a listener sees the
 * finished list once and not each item. The comma forms reuse the delimited ones with ',' and '"'
 * in force.
 */
#include "platform/data/StringList.h"

#include <stdexcept>

#include "platform/data/AsciiCase.h"

namespace {

bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Doubles each quote inside, which the parser folds back into one: a"b becomes "a""b".
std::string Quoted(const std::string& s, char q) {
  std::string r(1, q);
  for (char c : s) {
    r += c;
    if (c == q) r += q;
  }
  r += q;
  return r;
}

}  // namespace

const std::string& TStringList::operator[](int i) const {
  if (i < 0 || i >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
  return items_[static_cast<size_t>(i)];
}

void TStringList::SetString(int i, const std::string& s) {
  if (i < 0 || i >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
  items_[static_cast<size_t>(i)] = s;
  Changed();
}

int TStringList::Add(const std::string& s) {
  items_.push_back(s);
  Changed();
  return Count() - 1;
}

void TStringList::Insert(int i, const std::string& s) {
  // An index equal to Count() is allowed here and appends, unlike in SetString and Delete.
  if (i < 0 || i > Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
  items_.insert(items_.begin() + i, s);
  Changed();
}

void TStringList::Delete(int i) {
  if (i < 0 || i >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
  items_.erase(items_.begin() + i);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list changes nothing, so no notification goes out.
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  items_ = other.items_;
  Changed();
}

int TStringList::IndexOf(const std::string& s) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (AsciiEqualsNoCase(items_[i], s)) return static_cast<int>(i);
  return -1;
}

std::string TStringList::Names(int i) const {
  const std::string& s = (*this)[i];
  // The first '=' splits the item: "a=b=c" has the name "a" and the value "b=c". An item without
  // '=' gives an empty name and, in ValueFromIndex, an empty value.
  size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int i) const {
  const std::string& s = (*this)[i];
  size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

int TStringList::IndexOfName(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    size_t eq = items_[i].find('=');
    // Items without '=' are passed over, so a bare "abc" is not found under the name "abc".
    if (eq != std::string::npos && AsciiEqualsNoCase(items_[i].substr(0, eq), name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::Values(const std::string& name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

// Items end at the delimiter, at blanks and at control characters; a quoted item runs to its
// closing quote. A delimiter at the very end adds one empty item.
void TStringList::SetDelimitedText(const std::string& text) {
  BeginUpdate();
  items_.clear();
  size_t p = 0, n = text.size();
  // The delimiter is left out of the blanks because it may be one itself, such as a tab; skipping
  // it would lose empty items.
  auto skipBlanks = [&] {
    while (p < n && IsSpaceOrControl(text[p]) && text[p] != delimiter_) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::string item;
    if (text[p] == quote_) {
      ++p;
      while (p < n) {
        if (text[p] == quote_) {
          // Two quotes in a row stand for one inside the item; a single one closes it. With no
          // closing quote the item runs to the end of the text.
          if (p + 1 < n && text[p + 1] == quote_) {
            item += quote_;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      // The item may be empty: in "a,,b" the second comma is met here at once, an empty text is
      // stored, and the result has three items.
      size_t start = p;
      while (p < n && !IsSpaceOrControl(text[p]) && text[p] != delimiter_) ++p;
      item.assign(text, start, p - start);
    }
    items_.push_back(std::move(item));
    skipBlanks();
    if (p < n && text[p] == delimiter_) {
      if (p + 1 == n) items_.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  EndUpdate();
}

std::string TStringList::DelimitedText() const {
  // An empty list gives an empty text, so a lone empty item is written as two quotes to be told
  // apart; SetDelimitedText reads them back as one empty item.
  if (items_.size() == 1 && items_[0].empty()) return std::string(2, quote_);
  std::string r;
  for (size_t i = 0; i < items_.size(); ++i) {
    const std::string& s = items_[i];
    bool needsQuote = false;
    for (char c : s)
      if (IsSpaceOrControl(c) || c == quote_ || c == delimiter_) {
        needsQuote = true;
        break;
      }
    if (i) r += delimiter_;
    r += needsQuote ? Quoted(s, quote_) : s;
  }
  return r;
}

void TStringList::SetCommaText(const std::string& text) {
  char d = delimiter_, q = quote_;
  delimiter_ = ',';
  quote_ = '"';
  SetDelimitedText(text);
  delimiter_ = d;
  quote_ = q;
}

std::string TStringList::CommaText() const {
  // The temporary has the default ',' and '"', so this list's own delimiter and quote stay as they
  // are.
  TStringList tmp;
  tmp.items_ = items_;
  return tmp.DelimitedText();
}

std::string TStringList::Text() const {
  std::string r;
  for (const std::string& s : items_) {
    r += s;
    r += '\n';
  }
  return r;
}

void TStringList::SetText(const std::string& text) {
  BeginUpdate();
  items_.clear();
  size_t p = 0, n = text.size();
  while (p < n) {
    size_t start = p;
    while (p < n && text[p] != '\r' && text[p] != '\n') ++p;
    items_.emplace_back(text, start, p - start);
    // CR, LF and the pair CR LF each end one line. A break at the very end adds no empty item, so
    // what Text writes for items without line breaks reads back unchanged.
    if (p < n && text[p] == '\r') ++p;
    if (p < n && text[p] == '\n') ++p;
  }
  EndUpdate();
}

void TStringList::BeginUpdate() { ++updateCount_; }

void TStringList::EndUpdate() {
  // An EndUpdate without an open update is ignored, which keeps the counter from going below zero.
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0) Changed();
}

void TStringList::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange(*this);
}
