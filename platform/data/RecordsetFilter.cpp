// Filter criteria of recordsets (their sort orders: RecordsetSort.cpp).
//
// Criteria: clauses "Field op Value" joined by AND / OR (AND binds tighter) with parentheses.
// op is one of = <> < > <= >= LIKE. Values: 'text' ('' is a quote), #date# (or #text#), bare
// numbers, currency amounts ($300.00), NULL (only with = and <>), TRUE / FALSE. Dates are
// yyyy-mm-dd[ hh:nn:ss] or m/d/yy[yy][ h:nn[:ss][ AM|PM]]. Field names with blanks go in [ ].
// Text comparisons ignore the case of ASCII letters; LIKE takes '%' or '*' at the end, at the
// start, or at both ends, and matches the rest literally; "[%]" and "[*]" inside are a literal
// '%' and '*' (a bare one there is an error).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "platform/data/AsciiCase.h"
#include "platform/data/FoldedText.h"
#include "platform/data/Parts.h"
#include "platform/data/RecordsetStore.h"
#include "platform/data/TextCollation.h"

namespace {

enum class Op : uint8_t { Eq, Ne, Lt, Gt, Le, Ge, Like };

enum class LitKind : uint8_t { Null, Number, Text, Date, Bool };

enum class LikeMode : uint8_t { Exact, Prefix, Suffix, Contains, Any };

// Whether the decimal digits of u (no sign) hold the window k of m digits, P = 10^m; a window
// needs m digits there, so a pattern's leading zeros count. Arithmetic instead of the text, in 32
// bits where the value fits: a keystroke filters every row.
template <uint64_t P, class U>
bool HoldsDigits(U u, U k) {
  if (u == 0) return P == 10 && k == 0;
  for (; u >= P / 10; u /= 10)
    if (u % static_cast<U>(P) == k) return true;
  return false;
}

// The rows a clause decides: all of them (only < 0, keep starts all false), or those whose keep
// is `only` (the rest of an AND or an OR), decided in place.
using RowSpan = std::span<const uint32_t>;
using KeepSpan = std::span<uint8_t>;

inline bool Skipped(KeepSpan keep, size_t i, int only) { return only >= 0 && keep[i] != only; }

// "Contains" of up to six digits over an integer column; false when the pattern is another one.
bool ContainsDigits(const StoreColumn& col, RowSpan rows, const std::string& pattern, KeepSpan keep, int only) {
  if (pattern.empty() || pattern.size() > 6 || pattern.find_first_not_of("0123456789") != std::string::npos) return false;
  const uint32_t k = static_cast<uint32_t>(std::stoul(pattern));
  auto run = [&](auto power) {
    constexpr uint64_t P = decltype(power)::value;
    const uint8_t* nulls = col.nulls.data();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (Skipped(keep, i, only)) continue;
      const uint32_t r = rows[i];
      if (nulls[r]) {
        keep[i] = 0;
        continue;
      }
      const int64_t v = col.IntAt(r);
      const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      keep[i] = u <= UINT32_MAX ? HoldsDigits<P, uint32_t>(static_cast<uint32_t>(u), k) : HoldsDigits<P, uint64_t>(u, k);
    }
  };
  switch (pattern.size()) {
    case 1: run(std::integral_constant<uint64_t, 10>{}); break;
    case 2: run(std::integral_constant<uint64_t, 100>{}); break;
    case 3: run(std::integral_constant<uint64_t, 1000>{}); break;
    case 4: run(std::integral_constant<uint64_t, 10000>{}); break;
    case 5: run(std::integral_constant<uint64_t, 100000>{}); break;
    default: run(std::integral_constant<uint64_t, 1000000>{}); break;
  }
  return true;
}

// "Contains" over a text column: the column's texts lie one after another in its arena, so one
// search runs through the arena and each row asks only whether the next match starts inside it.
// A match that runs past a row's end is searched for again from the next row's start, so the
// arena is read once however many rows there are. The search runs from the first row's text to
// the last row's end (a part of the rows reads only its stretch of the arena, also when nothing
// matches), further only for a row whose text lies beyond.
void ContainsInArena(const StoreColumn& col, RowSpan rows, std::string_view needle, bool letters, KeepSpan keep, int only) {
  const std::string_view arena(col.arena);
  const uint8_t* nulls = col.nulls.data();
  constexpr size_t npos = std::string_view::npos;
  auto endOf = [&](uint32_t r) { return static_cast<size_t>(col.cells[r] >> 32) + static_cast<uint32_t>(col.cells[r]); };
  const size_t limit = rows.empty() || nulls[rows.back()] ? arena.size() : endOf(rows.back());
  // hit: the first match lying wholly in [from, to), npos when there is none, once searched.
  size_t from = 0, to = 0, hit = npos;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (Skipped(keep, i, only)) continue;
    const uint32_t r = rows[i];
    const uint64_t c = col.cells[r];
    const size_t off = static_cast<size_t>(c >> 32), len = static_cast<uint32_t>(c), end = off + len;
    if (nulls[r] || len < needle.size()) {
      keep[i] = 0;
      continue;
    }
    if (off < from) {
      // A text stored out of order (changed after the rows were read): searched on its own.
      keep[i] = FindFolded(arena.substr(off, len), needle, letters) != npos;
      continue;
    }
    if (end > to || (hit != npos && hit < off)) {
      from = off;
      to = std::max(end, limit);
      const size_t h = FindFolded(arena.substr(off, to - off), needle, letters);
      hit = h == npos ? h : off + h;
    }
    keep[i] = hit != npos && hit + needle.size() <= end;
  }
}

// Reads 1 to max digits at s[i].
bool Digits(std::string_view s, size_t& i, size_t max, int& v) {
  size_t b = i;
  v = 0;
  while (i < s.size() && i - b < max && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  return i > b && !(i < s.size() && s[i] >= '0' && s[i] <= '9');
}

// A date the way criteria write them: month/day/year with a two- or four-digit year and an
// optional time ("8/24/95", "8/24/1995 10:30:00", "4/10/1970 3:05 PM"). Two-digit years fall in
// 1930-2029, the window Windows' date parsing uses by default, so #8/24/95# is in 1995.
bool MonthDayYear(std::string_view s, double& dt) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  size_t i = 0;
  int m, d, y, h = 0, n = 0, sec = 0;
  if (!Digits(s, i, 2, m) || i >= s.size() || s[i++] != '/') return false;
  if (!Digits(s, i, 2, d) || i >= s.size() || s[i++] != '/') return false;
  size_t yb = i;
  if (!Digits(s, i, 4, y) || (i - yb != 2 && i - yb != 4)) return false;
  if (i - yb == 2) y += y < 30 ? 2000 : 1900;
  if (i < s.size()) {
    if (s[i] != ' ') return false;
    while (i < s.size() && s[i] == ' ') ++i;
    if (!Digits(s, i, 2, h) || i >= s.size() || s[i++] != ':') return false;
    size_t nb = i;
    if (!Digits(s, i, 2, n) || i - nb != 2) return false;
    if (i < s.size() && s[i] == ':') {
      ++i;
      size_t sb = i;
      if (!Digits(s, i, 2, sec) || i - sb != 2) return false;
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size()) {
      std::string ampm = AsciiLower(std::string(s.substr(i)));
      if ((ampm != "am" && ampm != "pm") || h < 1 || h > 12) return false;
      h = h % 12 + (ampm == "pm" ? 12 : 0);
      i = s.size();
    }
    if (h > 23 || n > 59 || sec > 59) return false;
  }
  try {
    dt = EncodeDateTime(y, m, d, h, n, sec);
  } catch (const ConversionError&) {
    return false;
  }
  return true;
}

bool CriteriaDate(const std::string& text, double& dt) { return TextToDateTime(text, dt) || MonthDayYear(text, dt); }

bool Holds(int c, Op op) {
  switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
    default: return false;
  }
}

}  // namespace

class FilterExpr {
 public:
  enum Kind { And, Or, Clause } kind = Clause;
  std::unique_ptr<FilterExpr> left, right;
  int field = -1;
  Op op = Op::Eq;
  LitKind lit = LitKind::Null;
  double number = 0;      // Number, Date, Bool
  std::string text;       // the literal's text (folded for text comparisons)
  LikeMode like = LikeMode::Exact;
  bool letters = false;
};

void FilterExprDeleter::operator()(FilterExpr* e) const { delete e; }

namespace {

enum class Tok { End, LParen, RParen, Name, Text, Hash, Number, Op };

struct Token {
  Tok kind = Tok::End;
  std::string text;
  bool bracketed = false;
  size_t pos = 0;
};

class FilterParser {
 public:
  FilterParser(const RecordsetStore& store, const std::string& s) : store_(store), s_(s) { Next(); }
  static constexpr int kMaxDepth = 200, kMaxClauses = 1000;

  std::unique_ptr<FilterExpr> Parse() {
    auto e = ParseOr();
    if (tok_.kind != Tok::End) Fail("unexpected '" + tok_.text + "'");
    return e;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw RecordsetError("Invalid filter \"" + s_ + "\": " + what + " at position " + std::to_string(tok_.pos + 1));
  }

  static bool IsNameChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ') return false;
    return std::string_view("()<>=[]'#,").find(c) == std::string_view::npos;
  }

  void Next() {
    while (p_ < s_.size() && static_cast<unsigned char>(s_[p_]) <= ' ') ++p_;
    tok_ = Token();
    tok_.pos = p_;
    if (p_ >= s_.size()) return;
    char c = s_[p_];
    if (c == '(' || c == ')') {
      tok_.kind = c == '(' ? Tok::LParen : Tok::RParen;
      tok_.text = c;
      ++p_;
    } else if (c == '[') {
      size_t e = s_.find(']', p_ + 1);
      if (e == std::string::npos) Fail("unclosed '['");
      tok_.kind = Tok::Name;
      tok_.bracketed = true;
      tok_.text = s_.substr(p_ + 1, e - p_ - 1);
      p_ = e + 1;
    } else if (c == '\'') {
      ++p_;
      std::string t;
      for (;;) {
        if (p_ >= s_.size()) Fail("unclosed quote");
        if (s_[p_] == '\'') {
          if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
            t += '\'';
            p_ += 2;
            continue;
          }
          ++p_;
          break;
        }
        t += s_[p_++];
      }
      tok_.kind = Tok::Text;
      tok_.text = std::move(t);
    } else if (c == '#') {
      size_t e = s_.find('#', p_ + 1);
      if (e == std::string::npos) Fail("unclosed '#'");
      tok_.kind = Tok::Hash;
      tok_.text = s_.substr(p_ + 1, e - p_ - 1);
      p_ = e + 1;
    } else if (c == '<' || c == '>' || c == '=') {
      tok_.kind = Tok::Op;
      tok_.text = c;
      ++p_;
      if (p_ < s_.size() && c != '=' && (s_[p_] == '=' || (c == '<' && s_[p_] == '>'))) tok_.text += s_[p_++];
    } else if (CurrencyAt(p_)) {
      // An amount with a leading '$' ("$300.00", "-$5"): the number without it.
      std::string sign = c == '$' ? "" : std::string(1, c);
      size_t st = p_ + (c == '$' ? 1 : 2);
      p_ = st;
      while (p_ < s_.size() && IsNameChar(s_[p_])) ++p_;
      tok_.kind = Tok::Number;
      tok_.text = sign + s_.substr(st, p_ - st);
    } else if ((c >= '0' && c <= '9') || c == '.' ||
               ((c == '-' || c == '+') && p_ + 1 < s_.size() && ((s_[p_ + 1] >= '0' && s_[p_ + 1] <= '9') || s_[p_ + 1] == '.'))) {
      size_t st = p_++;
      while (p_ < s_.size() && IsNameChar(s_[p_])) ++p_;
      tok_.kind = Tok::Number;
      tok_.text = s_.substr(st, p_ - st);
    } else if (IsNameChar(c)) {
      size_t st = p_;
      while (p_ < s_.size() && IsNameChar(s_[p_])) ++p_;
      tok_.kind = Tok::Name;
      tok_.text = s_.substr(st, p_ - st);
    } else {
      Fail(std::string("unexpected character '") + c + "'");
    }
  }

  // '$' then a digit or a point, maybe after a sign; "$x" stays a name.
  bool CurrencyAt(size_t i) const {
    if (i < s_.size() && (s_[i] == '-' || s_[i] == '+')) ++i;
    if (i + 1 >= s_.size() || s_[i] != '$') return false;
    char n = s_[i + 1];
    return (n >= '0' && n <= '9') || n == '.';
  }

  bool IsKeyword(const char* kw) const {
    return tok_.kind == Tok::Name && !tok_.bracketed && AsciiLower(tok_.text) == kw;
  }

  std::unique_ptr<FilterExpr> ParseOr() {
    auto l = ParseAnd();
    while (IsKeyword("or")) {
      Next();
      auto e = std::make_unique<FilterExpr>();
      e->kind = FilterExpr::Or;
      e->left = std::move(l);
      e->right = ParseAnd();
      l = std::move(e);
    }
    return l;
  }

  std::unique_ptr<FilterExpr> ParseAnd() {
    auto l = ParseFactor();
    while (IsKeyword("and")) {
      Next();
      auto e = std::make_unique<FilterExpr>();
      e->kind = FilterExpr::And;
      e->left = std::move(l);
      e->right = ParseFactor();
      l = std::move(e);
    }
    return l;
  }

  std::unique_ptr<FilterExpr> ParseFactor() {
    if (tok_.kind == Tok::LParen) {
      // Each level costs stack in the parser and the evaluator: a bound keeps a crafted text from
      // exhausting it.
      if (++depth_ > kMaxDepth) Fail("parentheses nested too deeply");
      Next();
      auto e = ParseOr();
      if (tok_.kind != Tok::RParen) Fail("')' expected");
      Next();
      --depth_;
      return e;
    }
    return ParseClause();
  }

  std::unique_ptr<FilterExpr> ParseClause() {
    // AND/OR chains become trees as deep as they are long, walked recursively: bounded likewise.
    if (++clauses_ > kMaxClauses) Fail("too many conditions");
    if (tok_.kind != Tok::Name) Fail("field name expected");
    auto e = std::make_unique<FilterExpr>();
    e->field = store_.FieldIndex(tok_.text);
    if (e->field < 0) Fail("unknown field '" + tok_.text + "'");
    Next();
    if (IsKeyword("like")) {
      e->op = Op::Like;
    } else if (tok_.kind == Tok::Op) {
      const std::string& o = tok_.text;
      e->op = o == "=" ? Op::Eq : o == "<>" ? Op::Ne : o == "<" ? Op::Lt : o == ">" ? Op::Gt : o == "<=" ? Op::Le : Op::Ge;
    } else {
      Fail("comparison operator expected");
    }
    Next();
    switch (tok_.kind) {
      case Tok::Text:
        e->lit = LitKind::Text;
        e->text = tok_.text;
        break;
      case Tok::Hash: {
        double dt;
        if (CriteriaDate(tok_.text, dt)) {
          e->lit = LitKind::Date;
          e->number = dt;
        } else {
          e->lit = LitKind::Text;
        }
        e->text = tok_.text;
        break;
      }
      case Tok::Number:
        if (!TextToFloat(tok_.text, e->number)) Fail("invalid number '" + tok_.text + "'");
        e->lit = LitKind::Number;
        e->text = tok_.text;
        break;
      case Tok::Name:
        if (IsKeyword("null")) {
          e->lit = LitKind::Null;
          if (e->op != Op::Eq && e->op != Op::Ne) Fail("NULL only compares with = or <>");
        } else if (IsKeyword("true") || IsKeyword("false")) {
          e->lit = LitKind::Bool;
          e->number = IsKeyword("true") ? 1 : 0;
          e->text = e->number ? "True" : "False";
        } else {
          Fail("value expected");
        }
        break;
      default: Fail("value expected");
    }
    Next();
    Prepare(*e);
    return e;
  }

  // Brings the literal into the form the column compares with.
  void Prepare(FilterExpr& e) {
    const StoreColumn& col = store_.columns[static_cast<size_t>(e.field)];
    if (e.lit == LitKind::Null) return;
    bool textColumn = col.kind == CellKind::Text || col.kind == CellKind::Bytes;
    if (e.op == Op::Like) {
      std::string t = e.lit == LitKind::Date ? e.text : e.text;
      bool lead = !t.empty() && (t.front() == '%' || t.front() == '*');
      if (lead) t.erase(0, 1);
      bool trail = !t.empty() && (t.back() == '%' || t.back() == '*');
      if (trail) t.pop_back();
      std::string literal;
      for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '[' && i + 2 < t.size() && (t[i + 1] == '%' || t[i + 1] == '*') && t[i + 2] == ']') {
          literal += t[i + 1];
          i += 2;
        } else if (t[i] == '%' || t[i] == '*') {
          Fail("wildcards are allowed only at the ends of a LIKE pattern");
        } else {
          literal += t[i];
        }
      }
      t = std::move(literal);
      e.like = lead && trail ? LikeMode::Contains : lead ? LikeMode::Suffix : trail ? LikeMode::Prefix : LikeMode::Exact;
      if ((lead || trail) && t.empty()) e.like = LikeMode::Any;
      e.text = AsciiLower(t);
      e.letters = HasAsciiLetter(e.text);
      return;
    }
    if (textColumn) {
      e.text = AsciiLower(e.text);
      return;
    }
    if (col.kind == CellKind::Date) {
      if (e.lit == LitKind::Text && !CriteriaDate(e.text, e.number)) Fail("'" + e.text + "' is not a date");
      return;
    }
    if (e.lit == LitKind::Text || (e.lit == LitKind::Date && col.kind != CellKind::Date)) {
      if (e.lit == LitKind::Text && col.kind == CellKind::Bool) {
        std::string f = AsciiLower(e.text);
        if (f == "true" || f == "false") {
          e.number = f == "true";
          return;
        }
      }
      if (e.lit == LitKind::Text && !TextToFloat(e.text, e.number)) Fail("'" + e.text + "' is not a number");
    }
  }

  const RecordsetStore& store_;
  const std::string& s_;
  size_t p_ = 0;
  int depth_ = 0, clauses_ = 0;
  Token tok_;
};

// Decides the clause for `rows`, a part of `total` rows; keep starts all false when only < 0.
void EvalClausePart(const FilterExpr& e, const RecordsetStore& store, RowSpan rows, KeepSpan keep, int only, size_t total) {
  const StoreColumn& col = store.columns[static_cast<size_t>(e.field)];
  const size_t n = rows.size();
  const uint8_t* nulls = col.nulls.data();
  if (e.lit == LitKind::Null) {
    bool wantNull = e.op == Op::Eq;
    for (size_t i = 0; i < n; ++i)
      if (!Skipped(keep, i, only)) keep[i] = (nulls[rows[i]] != 0) == wantNull;
    return;
  }
  const bool textColumn = col.kind == CellKind::Text || col.kind == CellKind::Bytes;
  if (e.op == Op::Like || textColumn) {
    // An integer's text holds only digits and a minus: a pattern with anything else matches none.
    if (col.kind == CellKind::Int && e.op == Op::Like && e.like != LikeMode::Any &&
        e.text.find_first_not_of("0123456789-") != std::string::npos) {
      for (size_t i = 0; i < n; ++i)
        if (!Skipped(keep, i, only)) keep[i] = 0;
      return;
    }
    // Over most of a text column, one pass through its arena (a keystroke filters every row).
    if (textColumn && e.op == Op::Like && e.like == LikeMode::Contains && total * 4 >= col.cells.size()) {
      ContainsInArena(col, rows, e.text, e.letters, keep, only);
      return;
    }
    const bool intContains = col.kind == CellKind::Int && e.op == Op::Like && e.like == LikeMode::Contains;
    if (intContains && ContainsDigits(col, rows, e.text, keep, only)) return;
    std::string scratch;
    for (size_t i = 0; i < n; ++i) {
      if (Skipped(keep, i, only)) continue;
      uint32_t r = rows[i];
      if (nulls[r]) {
        keep[i] = 0;
        continue;
      }
      std::string_view v;
      char digits[24];
      if (textColumn) {
        v = col.TextAt(r);
      } else if (col.kind == CellKind::Int) {
        // The integer's text without a Variant in between: a keystroke filters every row.
        auto res = std::to_chars(digits, digits + sizeof digits, col.IntAt(r));
        v = std::string_view(digits, static_cast<size_t>(res.ptr - digits));
      } else {
        scratch = store.Cell(r, e.field).ToString();
        v = scratch;
      }
      bool ok;
      if (e.op == Op::Like) {
        switch (e.like) {
          case LikeMode::Any: ok = true; break;
          case LikeMode::Exact: ok = EqualsFolded(v, e.text); break;
          case LikeMode::Prefix: ok = v.size() >= e.text.size() && CompareFolded(v.substr(0, e.text.size()), e.text) == 0; break;
          case LikeMode::Suffix:
            ok = v.size() >= e.text.size() && CompareFolded(v.substr(v.size() - e.text.size()), e.text) == 0;
            break;
          default: ok = intContains ? ContainsShort(v, e.text) : ContainsFolded(v, e.text, e.letters); break;
        }
      } else {
        ok = Holds(CompareFolded(v, e.text), e.op);
      }
      keep[i] = ok;
    }
    return;
  }
  // Numbers, Booleans and dates compare numerically.
  const double lit = e.number;
  for (size_t i = 0; i < n; ++i) {
    if (Skipped(keep, i, only)) continue;
    uint32_t r = rows[i];
    if (nulls[r]) {
      keep[i] = 0;
      continue;
    }
    double v = col.NumberAt(r);
    int c = v < lit ? -1 : v > lit ? 1 : 0;
    keep[i] = Holds(c, e.op);
  }
}

// A clause over many rows is decided in parts on several threads, each part on its own stretch
// of rows and of keep: a keystroke in a combo filters every row. Only clauses that read the
// store's columns directly; one that makes Variants (LIKE over dates or amounts) stays on one.
constexpr size_t kPartRows = size_t(1) << 17;

void EvalClause(const FilterExpr& e, const RecordsetStore& store, const std::vector<uint32_t>& rows, std::vector<uint8_t>& keep,
                int only = -1) {
  const size_t n = rows.size();
  if (only < 0) keep.assign(n, 0);
  const CellKind kind = store.columns[static_cast<size_t>(e.field)].kind;
  const bool direct = !(e.op == Op::Like && e.lit != LitKind::Null && kind != CellKind::Text && kind != CellKind::Bytes &&
                        kind != CellKind::Int);
  const size_t parts = direct ? PartCount(n, kPartRows, 8) : 1;
  if (parts < 2) {
    EvalClausePart(e, store, rows, keep, only, n);
    return;
  }
  const size_t step = (n + parts - 1) / parts;
  RunParts(parts, [&](size_t k) {
    const size_t b = k * step;
    if (b >= n) return;
    const size_t len = std::min(step, n - b);
    EvalClausePart(e, store, RowSpan(rows).subspan(b, len), KeepSpan(keep).subspan(b, len), only, n);
  });
}

}  // namespace

FilterPtr ParseFilter(const RecordsetStore& store, const std::string& criteria) {
  return FilterPtr(FilterParser(store, criteria).Parse().release());
}

void EvaluateFilter(const FilterExpr& e, const RecordsetStore& store, const std::vector<uint32_t>& rows, std::vector<uint8_t>& keep) {
  if (e.kind == FilterExpr::Clause) {
    EvalClause(e, store, rows, keep);
    return;
  }
  EvaluateFilter(*e.left, store, rows, keep);
  // The right side decides only the rows the left one did not: the kept rows of an AND, the
  // others of an OR. A clause decides them in place.
  const int want = e.kind == FilterExpr::And ? 1 : 0;
  if (e.right->kind == FilterExpr::Clause) {
    EvalClause(*e.right, store, rows, keep, want);
    return;
  }
  std::vector<uint32_t> rest;
  std::vector<uint32_t> at;
  for (size_t i = 0; i < rows.size(); ++i)
    if (keep[i] == want) {
      rest.push_back(rows[i]);
      at.push_back(static_cast<uint32_t>(i));
    }
  if (rest.empty()) return;
  std::vector<uint8_t> r;
  EvaluateFilter(*e.right, store, rest, r);
  for (size_t k = 0; k < at.size(); ++k) keep[at[k]] = r[k];
}
