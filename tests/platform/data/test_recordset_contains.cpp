// "LIKE '%text%'" over many rows against the plain rule (the value's text holds the pattern,
// ASCII letters in either case; Null never matches), for the shapes the fast paths take: integer
// columns matched by their digits, text columns searched through the column's storage in one
// pass (matches that would run from one row's text into the next, texts changed after loading),
// and the second half of an OR or an AND deciding only the rows the first half left open; over
// enough rows, a clause decided in parts on several threads.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/data/Recordset.h"

namespace {

std::string Fold(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

bool Holds(const Variant& v, const std::string& pattern) {
  return !v.IsNull() && Fold(v.ToString()).find(Fold(pattern)) != std::string::npos;
}

struct Rows {
  RecordsetPtr rs;
  std::vector<Variant> ids, texts;
  std::vector<bool> gone;
};

// Short texts over a small alphabet, so that many matches straddle two neighbouring texts.
Rows Make(uint32_t seed, int count = 400) {
  std::mt19937 rng(seed);
  Rows r;
  r.rs = Recordset::Create({{"l_id", ftLargeint}, {"vc_text", ftWideString}});
  const int64_t special[] = {0, 1, 10, 12, 100, 120, 1012, 2012, -12, -120, 9, 99999, 4294967295LL, 4294967296LL,
                             INT64_MAX, INT64_MIN, 1000000, 120000012};
  const std::vector<std::string> alphabet = {"1", "2", "a", "A", "-", "%", "基"};
  for (int i = 0; i < count; ++i) {
    Variant id = i < int(std::size(special)) ? Variant(special[i]) : Variant(int64_t(rng() % 3000) - 500);
    if (rng() % 17 == 0) id = Variant::Null();
    std::string t;
    for (int n = int(rng() % 5); n > 0; --n) t += alphabet[rng() % alphabet.size()];
    Variant text = rng() % 13 == 0 ? Variant::Null() : Variant(t);
    r.rs->AddRow({id, text});
    r.ids.push_back(id);
    r.texts.push_back(text);
    r.gone.push_back(false);
  }
  return r;
}

// Rows whose text changed after loading: their texts are no longer stored in row order.
void Rewrite(Rows& r, uint32_t seed) {
  std::mt19937 rng(seed);
  auto w = r.rs->Clone(false);
  for (w->MoveLast(); !w->Bof(); w->MovePrevious()) {
    if (rng() % 3) continue;
    long row = long(w->GetBookmark());
    Variant t = rng() % 2 ? Variant("x12" + std::to_string(row)) : Variant("A" + std::to_string(row % 7));
    w->SetValue(1, t);
    r.texts[size_t(row)] = t;
  }
}

void DeleteMost(Rows& r) {
  auto w = r.rs->Clone(false);
  for (w->MoveFirst(); !w->Eof();) {
    long row = long(w->GetBookmark());
    if (row % 6 != 0) {
      r.gone[size_t(row)] = true;
      w->Delete();
    } else {
      w->MoveNext();
    }
  }
}

std::vector<long> Found(Recordset& rs, const std::string& filter) {
  rs.SetFilter(filter);
  std::vector<long> out;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) out.push_back(long(rs.GetBookmark()));
  rs.SetFilter("");
  return out;
}

template <class Rule>
std::vector<long> Expected(const Rows& r, Rule rule) {
  std::vector<long> out;
  for (size_t i = 0; i < r.ids.size(); ++i)
    if (!r.gone[i] && rule(r.ids[i], r.texts[i])) out.push_back(long(i));
  return out;
}

std::string Quoted(const std::string& p) {
  std::string q;
  for (char c : p) q += c == '%' ? std::string("[%]") : std::string(1, c);
  return q;
}

const std::vector<std::string> kPatterns = {"1", "2", "12", "012", "00", "0", "-1", "-12", "4294967296", "999", "123456",
                                            "a", "A1", "1a", "2a", "aa", "%", "基", "基1", "-", "x1", "x12", "a2"};

void CheckAll(Rows& r, const char* stage, const std::vector<std::string>& patterns = kPatterns) {
  for (const std::string& p : patterns) {
    const std::string like = "'%" + Quoted(p) + "%'";
    EXPECT_EQ(Found(*r.rs, "l_id like " + like), Expected(r, [&](const Variant& id, const Variant&) { return Holds(id, p); }))
        << stage << ": l_id like " << like;
    EXPECT_EQ(Found(*r.rs, "vc_text like " + like), Expected(r, [&](const Variant&, const Variant& t) { return Holds(t, p); }))
        << stage << ": vc_text like " << like;
    EXPECT_EQ(Found(*r.rs, "(l_id like " + like + ") or (vc_text like " + like + ")"),
              Expected(r, [&](const Variant& id, const Variant& t) { return Holds(id, p) || Holds(t, p); }))
        << stage << ": or " << like;
    EXPECT_EQ(Found(*r.rs, "vc_text like " + like + " and l_id like '%1%'"),
              Expected(r, [&](const Variant& id, const Variant& t) { return Holds(t, p) && Holds(id, "1"); }))
        << stage << ": and " << like;
    EXPECT_EQ(Found(*r.rs, "l_id like '%2%' or (vc_text like " + like + " and l_id > 100)"),
              Expected(r, [&](const Variant& id, const Variant& t) {
                return Holds(id, "2") || (Holds(t, p) && !id.IsNull() && id.ToInt64() > 100);
              }))
        << stage << ": nested " << like;
  }
}

TEST(RecordsetContains, MatchesTheTextOfEveryRow) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    Rows r = Make(seed);
    CheckAll(r, "as loaded");
    Rewrite(r, seed);
    CheckAll(r, "texts changed");
    DeleteMost(r);
    CheckAll(r, "most rows deleted");
  }
}

// 300,000 rows: at least two parts on any machine with two cores, the rows at their edges with
// matches that straddle them.
TEST(RecordsetContains, ManyRowsDecidedInPartsMatchTheRule) {
  Rows r = Make(7, 300000);
  const std::vector<std::string> patterns = {"12", "a", "基1", "x12"};
  CheckAll(r, "as loaded", patterns);
  Rewrite(r, 7);
  CheckAll(r, "texts changed", patterns);
}

}  // namespace
