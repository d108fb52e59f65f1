// Rows found by an integer field and changed in place: a clone that filters and sorts sees them
// where a fresh build would put them, once the rows are ordered again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/Recordset.h"
#include "platform/data/RecordsetRows.h"

namespace {

// Ids follow the order of adding but the letters do not, so id order and letter order give
// different walks. Bookmarks count the rows from 0 as added: id 4 has bookmark 3.
RecordsetPtr People() {
  RecordsetPtr rs = Recordset::Create({{"id", ftInteger}, {"who", ftWideString}});
  for (auto [id, who] : {std::pair{1, "b"}, {2, "d"}, {3, "a"}, {4, "c"}, {5, "e"}})
    rs->AddRow({Variant(id), Variant(std::string(who))});
  return rs;
}

std::string Walk(Recordset& rs) {
  std::string out;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) out += std::to_string(rs.Value(0).ToInt());
  return out;
}

TEST(RecordsetRows, FindsRowsByValueWhateverTheFilterAndSkipsDeletedOnes) {
  RecordsetPtr rs = People();
  rs->SetFilter("who > 'b'");
  // Id 1 is found although the filter hides its 'b'; 9, which no row holds, adds nothing.
  EXPECT_EQ(RowsWithValues(*rs, 0, {1, 4, 9}), (std::vector<Recordset::Bookmark>{0, 3}));
  // The clone shares its rows with rs, so a delete made through it takes id 4 out of the next
  // search on rs.
  RecordsetPtr w = rs->Clone(false);
  w->SetBookmark(3);
  w->Delete();
  EXPECT_EQ(RowsWithValues(*rs, 0, {1, 4}), (std::vector<Recordset::Bookmark>{0}));
  EXPECT_TRUE(RowsWithValues(*rs, 0, {}).empty());
  EXPECT_THROW(RowsWithValues(*rs, 1, {1}), RecordsetError) << "not an integer field";
  EXPECT_THROW(RowsWithValues(*rs, 7, {1}), RecordsetError);
}

TEST(RecordsetRows, ChangedRowsAreSortedAndFilteredAgain) {
  struct Case {
    const char* filter;
    const char* sort;
    const char* before;
    // By letter the rows then run 0, b, c, e, z, which is ids 2, 1, 4, 5, 3.
    const char* after;  // row 2 ("d") becomes "0", row 3 ("a") becomes "z"
  } cases[] = {
      {"", "who", "31425", "21453"},
      {"", "who DESC", "52413", "35412"},
      {"who > 'b'", "who", "425", "453"},
      {"who < 'c'", "", "13", "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " / " + c.sort);
    RecordsetPtr rs = People();
    RecordsetPtr view = rs->Clone(false);
    if (*c.filter) view->SetFilter(c.filter);
    if (*c.sort) view->SetSort(c.sort);
    ASSERT_EQ(Walk(*view), c.before);
    RecordsetPtr w = rs->Clone(false);
    w->SetBookmark(1);
    w->SetValue(1, Variant(std::string("0")));
    w->SetBookmark(2);
    w->SetValue(1, Variant(std::string("z")));
    // The edits went through w and the call gets rs, yet view, another recordset on the same rows,
    // must show the new order.
    OrderRowsAgain(*rs);
    EXPECT_EQ(Walk(*view), c.after);
  }
}

}  // namespace
