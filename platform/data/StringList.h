#pragma once
// An ordered list of UTF-8 texts with the delimited-text rules the list frame, the column
// specifications and the edit dialog rely on.

#include <functional>
#include <string>
#include <vector>

class TStringList {
 public:
  TStringList() = default;
  explicit TStringList(char delimiter) : delimiter_(delimiter) {}

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& operator[](int i) const;  // throws std::out_of_range
  const std::string& Strings(int i) const { return (*this)[i]; }
  void SetString(int i, const std::string& s);
  int Add(const std::string& s);
  void Insert(int i, const std::string& s);
  void Delete(int i);
  void Clear();
  void Assign(const TStringList& other);       // items only; raises the change notification
  // Case-insensitive for ASCII letters, as the platform's lists compare by default; -1 when absent.
  int IndexOf(const std::string& s) const;
  const std::vector<std::string>& Items() const { return items_; }
  // Items of the form "Name=Value": the part before the first '=', the part after it, and the
  // value of the first item whose name matches (ASCII case ignored), "" when there is none.
  std::string Names(int i) const;
  std::string ValueFromIndex(int i) const;
  std::string Values(const std::string& name) const;
  int IndexOfName(const std::string& name) const;

  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char d) { delimiter_ = d; }
  char QuoteChar() const { return quote_; }
  void SetQuoteChar(char q) { quote_ = q; }

  // Reading: items end at the delimiter and also at blanks and control characters; an item that
  // starts with the quote character runs to the closing quote (a doubled quote inside is one quote)
  // and may hold both. Empty items between two delimiters are kept.
  void SetDelimitedText(const std::string& text);
  // Writing: items joined by the delimiter; an item holding a blank, a control character, the
  // delimiter or the quote character is quoted (inner quotes doubled).
  std::string DelimitedText() const;
  // The same two with ',' and '"'.
  void SetCommaText(const std::string& text);
  std::string CommaText() const;
  // Lines joined by "\n" (each followed by it), and split at CR/LF.
  std::string Text() const;
  void SetText(const std::string& text);

  // Update brackets: notifications are held back while an update is open; the outermost EndUpdate
  // always raises one change notification (the value combo box relies on it).
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  std::function<void(TStringList&)> OnChange;

 private:
  void Changed();
  std::vector<std::string> items_;
  char delimiter_ = ',';
  char quote_ = '"';
  int updateCount_ = 0;
};
