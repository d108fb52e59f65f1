#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/data/Recordset.h"

namespace {

// l_id, vc_name, n_amount (decimal), d_date, vc code
RecordsetPtr Sample() {
  std::vector<RsField> f(5);
  f[0] = {"l_id", ftInteger};
  f[1] = {"vc_name", ftWideString};
  f[2] = {"n_amount", ftBCD};
  f[3] = {"d_date", ftDateTime};
  f[4] = {"vc code", ftString};
  RecordsetPtr rs = Recordset::Create(f);
  struct Row {
    int id;
    const char* name;
    const char* amount;
    double date;
    const char* code;
  };
  const Row rows[] = {
      {1, "华夏基金1号", "10.5", EncodeDate(2024, 1, 1), "A"},   {2, "South Fund", "200", EncodeDate(2024, 2, 1), "b"},
      {3, "基金10", "-3.25", EncodeDate(2023, 12, 31), "a"},     {4, "O'Brien", "10.5", EncodeDate(2024, 1, 1), "C"},
      {5, "south gate", "7", EncodeDateTime(2024, 1, 1, 12, 0, 0), "B"},
  };
  for (const Row& r : rows)
    rs->AddRow({r.id, r.name, Variant::FromDecimal(r.amount), Variant::FromDate(r.date), r.code});
  rs->AddRow({6, Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
  rs->MoveFirst();
  return rs;
}

std::string Ids(Recordset& rs) {
  std::string s;
  long pos = rs.AbsolutePosition();
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) s += (s.empty() ? "" : ",") + rs.Value(0).ToString();
  if (pos > 0) rs.SetAbsolutePosition(pos);
  return s;
}

TEST(Recordset, CursorPositionsAndSpecialValues) {
  RecordsetPtr empty = Recordset::Create({{"a", ftInteger}});
  EXPECT_TRUE(empty->Bof());
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(empty->AbsolutePosition(), Recordset::kPosUnknown);
  EXPECT_THROW(empty->Value(0), RecordsetError);

  RecordsetPtr rs = Sample();
  EXPECT_EQ(rs->AbsolutePosition(), 1);
  rs->MovePrevious();
  EXPECT_TRUE(rs->Bof());
  EXPECT_EQ(rs->AbsolutePosition(), Recordset::kPosBOF);
  EXPECT_THROW(rs->Value(0), RecordsetError);
  rs->MoveLast();
  EXPECT_EQ(rs->AbsolutePosition(), 6);
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(rs->AbsolutePosition(), Recordset::kPosEOF);
  rs->SetAbsolutePosition(3);
  EXPECT_EQ(rs->Value("L_ID"), Variant(3));  // names ignore case
  EXPECT_THROW(rs->SetAbsolutePosition(0), RecordsetError);
  EXPECT_THROW(rs->SetAbsolutePosition(7), RecordsetError);
  EXPECT_THROW(rs->Value("nope"), RecordsetError);
  EXPECT_TRUE(rs->Value(1).IsNull() == false);
}

TEST(Recordset, FilterCriteria) {
  struct Case {
    const char* filter;
    const char* ids;
  };
  const Case kCases[] = {
      {"l_id > 3", "4,5,6"},
      {"l_id >= 2 AND l_id <= 3", "2,3"},
      {"l_id = 1 OR l_id = 6", "1,6"},
      {"(l_id = 1 OR l_id = 2) AND vc_name LIKE 'south%'", "2"},
      {"vc_name like '%基金1%'", "1,3"},
      {"vc_name LIKE '*FUND'", "2"},
      {"vc_name like 'SOUTH*'", "2,5"},          // LIKE ignores ASCII case
      {"vc_name = 'o''brien'", "4"},             // doubled quote; = ignores case too
      {"vc_name <> 'South Fund'", "1,3,4,5"},    // Null matches no comparison
      {"vc_name = NULL", "6"},
      {"vc_name <> Null", "1,2,3,4,5"},
      {"n_amount = 10.5", "1,4"},
      {"n_amount < 0", "3"},
      {"n_amount >= '10.50'", "1,2,4"},
      {"d_date = #2024-01-01#", "1,4"},
      {"d_date > #2024-01-01#", "2,5"},
      {"d_date < '2024-01-01'", "3"},
      {"[vc code] = 'a'", "1,3"},
      {"vc_name like '%'", "1,2,3,4,5"},
      {"l_id LIKE '%5%'", "5"},                   // a number's LIKE reads its decimal text
      {"l_id like '6*'", "6"},
      {"l_id like '%a%'", ""},                    // a number's text holds no letter
      {"vc_name like '%OUT%'", "2,5"},             // contains, either case of each letter
      {"vc_name like '%uTh g%'", "5"},
      {"vc_name like '%th%'", "2,5"},
      {"vc_name like '%zz%'", ""},
      {"n_amount LIKE '%.5'", "1,4"},
      {"", "1,2,3,4,5,6"},
  };
  RecordsetPtr rs = Sample();
  for (const Case& c : kCases) {
    rs->SetFilter(c.filter);
    EXPECT_EQ(Ids(*rs), c.ids) << c.filter;
    EXPECT_EQ(rs->Filter(), c.filter);
  }
}

// Date and currency literals as criteria are commonly written, besides the ISO form and bare numbers.
TEST(Recordset, DateAndCurrencyLiteralForms) {
  RecordsetPtr rs = Recordset::Create({{"l_id", ftInteger}, {"d", ftDateTime}, {"m", ftCurrency}, {"vc", ftWideString}});
  rs->AddRow({1, Variant::FromDate(EncodeDate(1995, 8, 24)), Variant::FromCurrency(3000000), "8/24/95"});
  rs->AddRow({2, Variant::FromDate(EncodeDateTime(1995, 8, 24, 10, 30, 0)), Variant::FromCurrency(3000100), "x"});
  rs->AddRow({3, Variant::FromDate(EncodeDate(1970, 4, 10)), Variant::FromCurrency(-50000), "y"});
  rs->AddRow({4, Variant::FromDate(EncodeDate(2029, 12, 31)), Variant::FromCurrency(5000), "z"});
  rs->AddRow({5, Variant::FromDate(EncodeDate(1930, 1, 1)), Variant::FromCurrency(10000000000LL), "w"});
  rs->AddRow({6});
  struct Case {
    const char* filter;
    const char* ids;
  };
  const Case kCases[] = {
      {"d = #8/24/95#", "1"},                         // month/day/two-digit year
      {"d = #08/24/1995#", "1"},                      // four-digit year, leading zeros
      {"d >= #8/24/95# AND d < #8/25/95#", "1,2"},
      {"d = #8/24/1995 10:30:00#", "2"},              // with a time
      {"d = #8/24/1995 10:30#", "2"},                 // seconds left out
      {"d = #8/24/1995 10:30 AM#", "2"},
      {"d > #8/24/1995 10:29:59 am#", "2,4"},
      {"d = #8/24/95 12:00 AM#", "1"},                // 12 AM is midnight
      {"d = #8/24/1995 10:30 PM#", ""},               // 22:30
      {"d = #4/10/1970#", "3"},
      {"d = #4/10/70#", "3"},                         // 30..99 are 1930..1999
      {"d = #12/31/29#", "4"},                        // 00..29 are 2000..2029
      {"d = #1/1/30#", "5"},
      {"d < #1/1/1971#", "3,5"},
      {"d = #1995-08-24 10:30:00#", "2"},             // the ISO form as before
      {"d = '8/24/95'", "1"},                         // a quoted date against a date column
      {"vc = #8/24/95#", "1"},                        // against a text column: the text itself
      {"m > $300.00", "2,5"},
      {"m = $300", "1"},
      {"m < -$1", "3"},
      {"m >= $.5 AND m <= $1", "4"},
      {"m = 300", "1"},                               // bare numbers as before
      {"(m > $1000) OR (d = #4/10/1970#)", "3,5"},
  };
  for (const Case& c : kCases) {
    rs->SetFilter(c.filter);
    EXPECT_EQ(Ids(*rs), c.ids) << c.filter;
  }
  for (const char* bad : {"d = #13/1/95#", "d = #2/30/95#", "d = #8/24/995#", "d = #8/24/95 25:00#", "d = #8/24/95 13:00 PM#",
                          "d = #8/24/95 10:3#", "d = #8/24/95 10:30 XM#", "d = #8/24#", "m > $", "m > $1,000", "m > $x"}) {
    EXPECT_THROW(rs->SetFilter(bad), RecordsetError) << bad;
  }
}

TEST(Recordset, BadFilterRaisesAndKeepsTheFormerOne) {
  RecordsetPtr rs = Sample();
  rs->SetFilter("l_id < 3");
  for (const char* bad : {"nosuch = 1", "l_id =", "l_id = 'x'", "l_id 3", "(l_id = 1", "vc_name like 'a%b'", "l_id = 1 AND",
                          "vc_name = 'open", "d_date = #2024-99-01#", "l_id > NULL"})
    EXPECT_THROW(rs->SetFilter(bad), RecordsetError) << bad;
  EXPECT_EQ(rs->Filter(), "l_id < 3");
  EXPECT_EQ(rs->RecordCount(), 2);
}

// A bracketed wildcard inside a LIKE pattern is the character itself.
TEST(Recordset, BracketedWildcardsInLikeAreLiteral) {
  std::vector<RsField> f(2);
  f[0] = {"l_id", ftInteger};
  f[1] = {"vc_name", ftWideString};
  RecordsetPtr rs = Recordset::Create(f);
  rs->AddRow({1, "10% off"});
  rs->AddRow({2, "a*b"});
  rs->AddRow({3, "[%]"});
  rs->AddRow({4, "10 off"});
  rs->AddRow({5, "[x]"});
  const std::pair<const char*, const char*> kCases[] = {
      {"vc_name like '%[%]%'", "1,3"},
      {"vc_name like '%[*]%'", "2"},
      {"vc_name like '10[%] off'", "1"},
      {"vc_name like '[%]*'", ""},        // no name starts with '%'
      {"vc_name like '*[[%]]'", "3"},     // the brackets around it stay literal
      {"vc_name like '[x]'", "5"},        // other brackets are plain text
      {"vc_name like '%[%'", "3,5"},      // a '[' without "%]" after it is plain too
  };
  for (const auto& [filter, ids] : kCases) {
    rs->SetFilter(filter);
    EXPECT_EQ(Ids(*rs), ids) << filter;
  }
  for (const char* bad : {"vc_name like '%a%b%'", "vc_name like '[%]%]'", "vc_name like '1[%*]'"})
    EXPECT_THROW(rs->SetFilter(bad), RecordsetError) << bad;
}

// Deep nesting and endless chains are refused before they can exhaust the stack (a crash found by
// fuzzing); a thousand conditions still work.
TEST(Recordset, DeeplyNestedFilterIsRefused) {
  RecordsetPtr rs = Sample();
  std::string deep = std::string(100000, '(') + "l_id = 1" + std::string(100000, ')');
  EXPECT_THROW(rs->SetFilter(deep), RecordsetError);
  std::string fine = std::string(50, '(') + "l_id = 1" + std::string(50, ')');
  rs->SetFilter(fine);
  EXPECT_EQ(rs->RecordCount(), 1);
  std::string chain = "l_id = 1";
  for (int i = 1; i < 1000; ++i) chain += " OR l_id = 2";
  rs->SetFilter(chain);
  EXPECT_EQ(rs->RecordCount(), 2);
  for (int i = 0; i < 50000; ++i) chain += " OR l_id = 3";
  EXPECT_THROW(rs->SetFilter(chain), RecordsetError);
  EXPECT_EQ(rs->RecordCount(), 2);
}

TEST(Recordset, FilterMovesToFirstAndCountsFilteredRows) {
  RecordsetPtr rs = Sample();
  rs->SetAbsolutePosition(5);
  rs->SetFilter("l_id > 2");
  EXPECT_EQ(rs->AbsolutePosition(), 1);
  EXPECT_EQ(rs->Value(0), Variant(3));
  EXPECT_EQ(rs->RecordCount(), 4);
  rs->SetFilter("l_id > 100");
  EXPECT_TRUE(rs->Eof() && rs->Bof());
  EXPECT_EQ(rs->RecordCount(), 0);
}

// A filter alone keeps the rows in store order and finds a row's place by halving; a filter with
// a sort in that very order keeps a table of places. Both answer alike, before and after rows are
// deleted through another cursor.
TEST(Recordset, AFilteredOrderFindsItsRowsAsASortedOneDoes) {
  RecordsetPtr rs = Recordset::Create({{"l_id", ftInteger}});
  for (int i = 0; i < 200; ++i) rs->AddRow({Variant(i)});
  RecordsetPtr plain = rs->Clone(), sorted = rs->Clone();
  plain->SetFilter("l_id > 20 AND l_id < 150");
  sorted->SetFilter("l_id > 20 AND l_id < 150");
  sorted->SetSort("l_id");
  auto same = [&](const char* stage) {
    ASSERT_EQ(plain->RecordCount(), sorted->RecordCount()) << stage;
    EXPECT_EQ(Ids(*plain), Ids(*sorted)) << stage;
    for (Recordset::Bookmark b : {0u, 20u, 21u, 22u, 60u, 61u, 99u, 149u, 150u, 199u, 500u}) {
      EXPECT_EQ(plain->IsVisibleRow(b), sorted->IsVisibleRow(b)) << stage << " row " << b;
      const bool p = plain->SetBookmark(b), q = sorted->SetBookmark(b);
      EXPECT_EQ(p, q) << stage << " row " << b;
      if (p && q) {
        EXPECT_EQ(plain->AbsolutePosition(), sorted->AbsolutePosition()) << stage << " row " << b;
      }
    }
  };
  same("as filtered");
  RecordsetPtr w = rs->Clone(false);
  for (w->MoveFirst(); !w->Eof();) {
    if (w->Value(0).ToInt() % 3 == 0) {
      w->Delete();
    } else {
      w->MoveNext();
    }
  }
  same("every third row deleted");
  EXPECT_EQ(plain->RecordCount(), 86);
}

TEST(Recordset, SortIsStableTypedAndKeepsTheCurrentRecord) {
  struct Case {
    const char* sort;
    const char* ids;
  };
  const Case kCases[] = {
      {"n_amount", "6,3,5,1,4,2"},                 // Null first, numbers numerically
      {"n_amount DESC", "2,1,4,5,3,6"},            // stable: 1 before 4
      {"d_date ASC, l_id DESC", "6,3,4,1,5,2"},
      {"[vc code]", "6,3,1,2,5,4"},                // texts alphabetically, lower case before upper
      {"vc_name desc", "3,1,5,2,4,6"},
      {"", "1,2,3,4,5,6"},
  };
  RecordsetPtr rs = Sample();
  for (const Case& c : kCases) {
    rs->SetAbsolutePosition(4);  // l_id 4 in the former order... keep whatever is current
    Variant current = rs->Value(0);
    rs->SetSort(c.sort);
    EXPECT_EQ(rs->Value(0), current) << c.sort;
    EXPECT_EQ(Ids(*rs), c.ids) << c.sort;
  }
  EXPECT_THROW(rs->SetSort("nosuch"), RecordsetError);
  rs->SetSort("l_id DESC");
  rs->SetFilter("l_id < 4");
  EXPECT_EQ(Ids(*rs), "3,2,1");  // the filter applies within the sort
}

// Text sorts as a Chinese desktop does: digits, then Latin letters, then Han by pinyin; ties keep
// their order; Null before everything (last when descending), the empty text before any other.
TEST(Recordset, TextSortsInPinyinOrder) {
  struct Case {
    const char* sort;
    const char* names;
  };
  const char* names[] = {"黄敏", "胡燕", "梁晨", "李娜", "zhang", "Abc", "123", "", "张三", "阿",
                         "abc", "黄敏", "9", "华夏", nullptr, "Zhang", "李娜"};
  const Case kCases[] = {
      {"vc_name", "(null)||123|9|abc|Abc|zhang|Zhang|阿|胡燕|华夏|黄敏|黄敏|李娜|李娜|梁晨|张三"},
      {"vc_name DESC", "张三|梁晨|李娜|李娜|黄敏|黄敏|华夏|胡燕|阿|Zhang|zhang|Abc|abc|9|123||(null)"},
      // Ties of the name keep the order of the second key.
      {"vc_name, l_id DESC", "(null)||123|9|abc|Abc|zhang|Zhang|阿|胡燕|华夏|黄敏|黄敏|李娜|李娜|梁晨|张三"},
  };
  std::vector<RsField> f(2);
  f[0] = {"l_id", ftInteger};
  f[1] = {"vc_name", ftWideString};
  RecordsetPtr rs = Recordset::Create(f);
  int id = 0;
  for (const char* n : names) rs->AddRow({++id, n ? Variant(n) : Variant::Null()});
  for (const Case& c : kCases) {
    rs->SetSort(c.sort);
    std::string got;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
      Variant v = rs->Value(1);
      got += (got.empty() && rs->AbsolutePosition() == 1 ? "" : "|") + (v.IsNull() ? std::string("(null)") : v.ToString());
    }
    EXPECT_EQ(got, c.names) << c.sort;
  }
  // A lookup column sorts by its captions: codes whose Latin order differs from the names' pinyin.
  {
    std::vector<RsField> g(3);
    g[0] = {"l_id", ftInteger};
    g[1] = {"vc_fzr", ftWideString};
    g[2] = {"l_zt", ftInteger};
    RecordsetPtr codes = Recordset::Create(g);
    const char* who[] = {"huangmin", "huyan", "liangchen", "LINA", "nobody", nullptr};
    int k = 0;
    for (const char* w : who) {
      ++k;
      codes->AddRow({k, w ? Variant(w) : Variant::Null(), 10 - k});
    }
    auto names = std::make_shared<std::unordered_map<std::string, std::string>>(std::unordered_map<std::string, std::string>{
        {"huangmin", "黄敏"}, {"huyan", "胡燕"}, {"liangchen", "梁晨"}, {"lina", "李娜"}});
    auto books = std::make_shared<std::unordered_map<std::string, std::string>>(std::unordered_map<std::string, std::string>{
        {"9", "招商"}, {"8", "博时"}, {"7", "华夏"}, {"6", "安信"}});
    auto order = [&](const char* sort) {
      codes->SetSort(sort);
      std::string ids;
      for (codes->MoveFirst(); !codes->Eof(); codes->MoveNext()) ids += codes->Value(0).ToString();
      return ids;
    };
    EXPECT_EQ(order("vc_fzr"), "612345");  // Null, then by code
    codes->SetSortCaptions("VC_FZR", names);
    RecordsetPtr clone = codes->Clone();
    // Null; "nobody" has no caption and sorts by its own text (Latin before Han); hu, huang, li, liang.
    EXPECT_EQ(order("vc_fzr"), "652143");
    EXPECT_EQ(order("vc_fzr DESC"), "341256");
    clone->SetSort("vc_fzr");
    std::string cloneIds;
    for (clone->MoveFirst(); !clone->Eof(); clone->MoveNext()) cloneIds += clone->Value(0).ToString();
    EXPECT_EQ(cloneIds, "652143");  // the clones share them
    // An integer key sorts by its captions too; keys without one by their digits, before Han.
    codes->SetSortCaptions("l_zt", books);
    EXPECT_EQ(order("l_zt"), "654231");
    codes->SetSortCaptions("vc_fzr", nullptr);
    EXPECT_EQ(order("vc_fzr"), "612345");
    EXPECT_THROW(codes->SetSortCaptions("nosuch", names), RecordsetError);
  }
  // Stable: the two 李娜 (ids 4 and 17) keep their order in both directions.
  for (const char* sort : {"vc_name", "vc_name DESC"}) {
    rs->SetSort(sort);
    std::string ids;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
      if (rs->Value(1).ToString() == "李娜") ids += rs->Value(0).ToString() + ",";
    EXPECT_EQ(ids, "4,17,") << sort;
  }
}

TEST(Recordset, ClonesShareRowsAndSeeDeletes) {
  RecordsetPtr rs = Sample();
  rs->SetFilter("l_id > 1");
  rs->SetSort("l_id DESC");
  RecordsetPtr clone = rs->Clone();
  EXPECT_TRUE(clone->ReadOnly());
  EXPECT_EQ(clone->Filter(), "");
  EXPECT_EQ(clone->Sort(), "");
  EXPECT_EQ(clone->AbsolutePosition(), 1);
  EXPECT_EQ(Ids(*clone), "1,2,3,4,5,6");
  EXPECT_THROW(clone->SetValue(1, "x"), RecordsetError);
  EXPECT_THROW(clone->Delete(), RecordsetError);

  clone->SetFilter(rs->Filter());
  clone->SetSort(rs->Sort());
  rs->SetAbsolutePosition(2);  // l_id 5
  clone->SetAbsolutePosition(rs->AbsolutePosition());
  EXPECT_EQ(clone->Value(0), Variant(5));

  rs->Delete();  // 5: the next one becomes current
  EXPECT_EQ(rs->Value(0), Variant(4));
  EXPECT_EQ(rs->AbsolutePosition(), 2);
  EXPECT_EQ(clone->RecordCount(), 4);
  EXPECT_EQ(clone->Value(0), Variant(4));  // the clone's current record was deleted: it moves on
  EXPECT_EQ(Ids(*clone), "6,4,3,2");
  RecordsetPtr other = rs->Clone();
  EXPECT_EQ(Ids(*other), "1,2,3,4,6");

  rs->MoveLast();
  rs->Delete();  // the last: the new last becomes current
  EXPECT_EQ(rs->Value(0), Variant(3));
  EXPECT_EQ(rs->AbsolutePosition(), 3);

  RecordsetPtr writable = rs->Clone(false);
  writable->SetValue(1, "changed");
  EXPECT_EQ(other->Value(1), Variant("changed"));
}

TEST(Recordset, DeletingManyRowsWalkingBackwardsKeepsPositions) {
  RecordsetPtr rs = Recordset::Create({{"n", ftInteger}});
  for (int i = 1; i <= 1000; ++i) rs->AddRow({i});
  rs->MoveLast();
  // The find action's walk: keep and step back, or delete and go on from the new current record.
  while (!rs->Bof()) {
    if (rs->Value(0).ToInt() % 3 == 0)
      rs->MovePrevious();
    else
      rs->Delete();
  }
  EXPECT_EQ(rs->RecordCount(), 333);
  rs->SetAbsolutePosition(100);
  EXPECT_EQ(rs->Value(0), Variant(300));
}

// Deleting a set of rows in one pass: the rows kept, their order and positions, the current record
// and what a clone under another order sees, over the plain, the sorted and the filtered order.
// 40 rows: one or two deletions step the counts, more of them count the order afresh.
TEST(Recordset, DeleteRowsInOnePass) {
  struct Case {
    const char* what;
    const char* filter;
    const char* sort;
    std::vector<int> deleted;  // by n
    int current;  // n of the current record before; 0: past the end
    int currentAfter;  // 0: none (all deleted, or still past the end)
  };
  std::vector<int> evens, all, allButSeven;
  for (int n = 1; n <= 40; ++n) {
    if (n % 2 == 0) evens.push_back(n);
    all.push_back(n);
    if (n != 7) allButSeven.push_back(n);
  }
  const Case cases[] = {
      {"none", "", "", {}, 5, 5},
      {"the first", "", "", {1}, 1, 2},
      {"the last", "", "", {40}, 40, 39},
      {"the last, sorted downwards", "", "n DESC", {40}, 40, 39},
      {"the first of the sorted order", "", "n DESC", {1}, 1, 2},
      {"all", "", "", all, 3, 0},
      {"all but one", "", "n DESC", allButSeven, 20, 7},
      {"every second, the current kept", "", "", evens, 9, 9},
      {"every second, the current gone", "", "", evens, 10, 11},
      {"every second, sorted: the next in that order", "", "n DESC", evens, 10, 9},
      {"every second, filtered", "n > 2", "", evens, 4, 5},
      {"rows the filter hides and a deleted one", "n > 2", "", {1, 2, 3, 3}, 3, 4},
      {"past the end stays there", "", "", {39, 40}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordsetPtr rs = Recordset::Create({{"n", ftInteger}});
    for (int n = 1; n <= 40; ++n) rs->AddRow({n});
    RecordsetPtr clone = rs->Clone();
    clone->SetSort("n DESC");
    clone->MoveFirst();
    rs->SetFilter(c.filter);
    rs->SetSort(c.sort);
    std::vector<int> order;  // the visible order before
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) order.push_back(rs->Value(0).ToInt());
    if (c.current) {
      rs->MoveFirst();
      while (rs->Value(0).ToInt() != c.current) rs->MoveNext();
    } else {
      rs->MoveLast();
      rs->MoveNext();
    }
    std::vector<Recordset::Bookmark> rows;
    for (int n : c.deleted) rows.push_back(static_cast<Recordset::Bookmark>(n - 1));  // appended in order
    rs->DeleteRows(rows);

    std::vector<int> kept;
    for (int n : order)
      if (std::find(c.deleted.begin(), c.deleted.end(), n) == c.deleted.end()) kept.push_back(n);
    ASSERT_EQ(rs->RecordCount(), static_cast<long>(kept.size()));
    if (c.currentAfter) {
      EXPECT_EQ(rs->Value(0), Variant(c.currentAfter));
    } else {
      EXPECT_TRUE(rs->Eof());
    }
    std::vector<Recordset::Bookmark> visible = rs->VisibleRows();
    ASSERT_EQ(visible.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      const long pos = static_cast<long>(i) + 1;
      EXPECT_EQ(visible[i], static_cast<Recordset::Bookmark>(kept[i] - 1));
      rs->SetAbsolutePosition(pos);
      EXPECT_EQ(rs->Value(0), Variant(kept[i]));
      ASSERT_TRUE(rs->SetBookmark(visible[i]));
      EXPECT_EQ(rs->AbsolutePosition(), pos);
      rs->MoveNext();
      if (i + 1 < kept.size()) {
        EXPECT_EQ(rs->Value(0), Variant(kept[i + 1]));
      } else {
        EXPECT_TRUE(rs->Eof());
      }
    }
    for (int n : c.deleted) EXPECT_FALSE(rs->IsVisibleRow(static_cast<Recordset::Bookmark>(n - 1)));
    // The clone walks its own order and sees the same rows gone, stepping back from its end.
    long left = 0;
    int before = 41;
    for (clone->MoveLast(); !clone->Bof(); clone->MovePrevious(), ++left) {
      const int n = clone->Value(0).ToInt();
      EXPECT_GT(n, before == 41 ? 0 : before);
      EXPECT_EQ(std::find(c.deleted.begin(), c.deleted.end(), n), c.deleted.end());
      before = n;
    }
    EXPECT_EQ(left, 40 - static_cast<long>(std::set<int>(c.deleted.begin(), c.deleted.end()).size()));
  }
}

// Nothing is deleted when one of the rows is refused: a read-only clone, a row the store lacks.
TEST(Recordset, DeleteRowsRefusedDeletesNothing) {
  RecordsetPtr rs = Sample();
  EXPECT_THROW(rs->Clone()->DeleteRows({0, 1}), RecordsetError);
  EXPECT_NO_THROW(rs->Clone()->DeleteRows({}));
  EXPECT_THROW(rs->DeleteRows({0, 99}), RecordsetError);
  EXPECT_EQ(Ids(*rs), "1,2,3,4,5,6");
}

// A cell's text as its Variant's text gives it, for every kind of column, Null as "".
TEST(Recordset, RowTextIsTheValuesText) {
  RecordsetPtr rs = Sample();
  std::string scratch;
  for (Recordset::Bookmark row : rs->VisibleRows())
    for (int f = 0; f < rs->FieldCount(); ++f) {
      SCOPED_TRACE(std::to_string(row) + "/" + std::to_string(f));
      EXPECT_EQ(rs->RowText(row, f, scratch), rs->RowValue(row, f).ToString());
    }
  EXPECT_THROW(rs->RowText(99, 0, scratch), RecordsetError);
  EXPECT_THROW(rs->RowText(0, 9, scratch), RecordsetError);
}

TEST(Recordset, RowsAddedWhileOpenExtendTheOrder) {
  RecordsetPtr rs = Recordset::Create({{"n", ftInteger}});
  RecordsetPtr clone = rs->Clone();
  EXPECT_TRUE(clone->Eof());
  for (int i = 1; i <= 3000; ++i) {
    rs->AddRow({i});
    rs->MoveLast();  // every append is read at once, as a memory dataset does
    ASSERT_EQ(rs->AbsolutePosition(), i - (i - 1) / 7);
    if (i % 7 == 0) rs->Delete();
  }
  EXPECT_EQ(rs->RecordCount(), 3000 - 3000 / 7);
  EXPECT_EQ(clone->RecordCount(), rs->RecordCount());
  EXPECT_EQ(clone->AbsolutePosition(), 1);  // it was empty: it stands on the first record now
  for (long p : {1L, 6L, 7L, 100L, 2572L}) {
    clone->SetAbsolutePosition(p);
    long n = clone->Value(0).ToInt();
    EXPECT_EQ(n - n / 7, p) << p;
    EXPECT_NE(n % 7, 0);
  }
}

TEST(Recordset, AClonePastItsEndStaysThereWhenRowsAreAppended) {
  RecordsetPtr rs = Recordset::Create({{"n", ftInteger}});
  rs->AddRow({1});
  RecordsetPtr a = rs->Clone(), b = rs->Clone();
  b->MoveNext();
  ASSERT_TRUE(b->Eof());
  rs->AddRow({2});
  EXPECT_EQ(a->RecordCount(), 2);  // a looks first and grows the shared order
  EXPECT_TRUE(b->Eof());
  EXPECT_EQ(b->AbsolutePosition(), Recordset::kPosEOF);
  b->MovePrevious();
  EXPECT_EQ(b->Value(0), Variant(2));
  EXPECT_EQ(a->Value(0), Variant(1));
}

TEST(Recordset, BookmarksAndValues) {
  RecordsetPtr rs = Sample();
  rs->SetAbsolutePosition(4);
  Recordset::Bookmark b = rs->GetBookmark();
  rs->SetFilter("l_id <> 4");
  EXPECT_FALSE(rs->IsVisibleRow(b));
  EXPECT_FALSE(rs->SetBookmark(b));
  rs->SetFilter("");
  EXPECT_TRUE(rs->SetBookmark(b));
  EXPECT_EQ(rs->Value(0), Variant(4));
  rs->SetValue(2, 1.25);
  EXPECT_EQ(rs->Value(2).Type(), VarType::Decimal);
  EXPECT_EQ(rs->Value(2).ToString(), "1.25");
  EXPECT_THROW(rs->SetValue(0, "not a number"), ConversionError);
  EXPECT_EQ(rs->Value(0), Variant(4));
  rs->SetValue(1, Variant::Null());
  EXPECT_TRUE(rs->Value(1).IsNull());
  rs->Delete();
  EXPECT_FALSE(rs->SetBookmark(b));
}

}  // namespace

// A filter in code goes with the criteria and the sort, and judges rows added later.
TEST(Recordset, RowFilterWithCriteriaSortAndNewRows) {
  RecordsetPtr rs = Sample();
  int asked = 0;
  rs->SetRowFilter([&asked](const Recordset& r, Recordset::Bookmark b) {
    ++asked;
    return r.RowValue(b, 0).ToInt() % 2 == 0;
  });
  EXPECT_TRUE(rs->HasRowFilter());
  EXPECT_EQ(Ids(*rs), "2,4,6");
  EXPECT_EQ(asked, 6);
  rs->SetFilter("l_id > 2");
  EXPECT_EQ(Ids(*rs), "4,6");
  rs->SetSort("l_id DESC");
  EXPECT_EQ(Ids(*rs), "6,4");
  rs->AddRow({Variant(8), Variant("eight"), Variant::Null(), Variant::Null(), Variant("b")});
  rs->AddRow({Variant(9), Variant("nine"), Variant::Null(), Variant::Null(), Variant("b")});
  EXPECT_EQ(Ids(*rs), "8,6,4");
  rs->SetRowFilter(nullptr);
  EXPECT_FALSE(rs->HasRowFilter());
  EXPECT_EQ(Ids(*rs), "9,8,6,5,4,3");
  rs->Clone()->MoveFirst();  // a clone has no filter of its own
  EXPECT_EQ(rs->Clone()->RecordCount(), 8);
}
