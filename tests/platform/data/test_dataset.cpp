/*
 * Checks TADODataSet and TMemDataSet through their public calls: opening, moving, locating,
 * sorting, filtering, deleting, bookmarks and change notices. Nearly all TADODataSet tests open a
 * new recordset from Rows(), whose last field, id_hidden, numbers the rows 1 to 8 in the order
 * they were added. Reading that field after a sort, filter or delete tells which row the cursor is
 * really on, where RecNo gives only its position in the current view. Tests about notices attach a
 * Recorder to the dataset and compare the list of events it gathered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/DataSet.h"

namespace {

// Eight rows in which L_ZTBH and VC_FZR repeat every four, so each of their values occurs twice
// and a search has a first and a second match. Row i holds i % 4 + 1, people[i % 4], i.5 and i:
// row 5 is 2, li, 5.5, 5. The expected ids and orders in the tests below are worked out from this,
// so a change here breaks them.
RecordsetPtr Rows() {
  std::vector<RsField> f(4);
  f[0] = {"L_ZTBH", ftInteger};
  f[1] = {"VC_FZR", ftWideString};
  f[2] = {"n_amount", ftBCD, 0, 18, 2};
  f[3] = {"id_hidden", ftInteger};
  f[3].hidden = true;
  RecordsetPtr rs = Recordset::Create(f);
  const char* people[] = {"Zhang", "li", "王五", "Zhao"};
  for (int i = 1; i <= 8; ++i) rs->AddRow({i % 4 + 1, people[i % 4], Variant::FromDecimal(std::to_string(i) + ".5"), i});
  return rs;
}

// Listens through a data source and keeps the name of each event in the order received. The
// listener holds this, so a Recorder must not be copied or moved.
struct Recorder {
  TDataSource ds;
  std::vector<std::string> events;
  explicit Recorder(TDataSet* d) {
    ds.AddListener([this](TDataEvent e) {
      // Indexed by the TDataEvent value, so the names must stand in the order of that enum.
      static const char* names[] = {"change", "scroll", "record", "layout", "state"};
      events.push_back(names[e]);
    });
    ds.SetDataSet(d);
    // Attaching may itself notify; a test begins with an empty list.
    events.clear();
  }
};

// Field names are matched without regard to case, and a hidden field still counts in FieldCount
// and can be found by name. A closed dataset answers RecNo -1, an open one counts from 1.
TEST(DataSet, OpensOnARecordsetWithFieldDefinitions) {
  TADODataSet d;
  EXPECT_FALSE(d.Active());
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_EQ(d.RecNo(), -1);
  d.SetRecordset(Rows());
  EXPECT_TRUE(d.Active());
  EXPECT_EQ(d.RecordCount(), 8);
  EXPECT_EQ(d.RecNo(), 1);
  ASSERT_EQ(d.FieldCount(), 4);
  EXPECT_EQ(d.FieldByName("l_ztbh")->DataType(), ftInteger);
  EXPECT_EQ(d.FieldByName("n_amount")->DataType(), ftBCD);
  EXPECT_EQ(d.FindFieldDef("n_amount")->NumericScale, 2);
  EXPECT_TRUE(d.FindFieldDef("ID_HIDDEN")->Hidden);
  EXPECT_EQ(d.FindField("nosuch"), nullptr);
  // FindField answers null for an unknown name, while FieldByName throws with the name in its
  // message.
  try {
    d.FieldByName("nosuch");
    FAIL();
  } catch (const DataSetError& e) {
    EXPECT_STREQ(e.what(), "Field 'nosuch' not found");
  }
  EXPECT_EQ(d.FieldByName("VC_FZR")->AsString(), "li");
  d.SetRecordset(nullptr);
  EXPECT_FALSE(d.Active());
}

// Either limit is enough to turn a ftBCD field into ftFMTBcd: precision 20 with scale 2, or
// precision 18 with scale 6. The 18 and 2 of Rows() stay ftBCD. With no rows, Bof and Eof are both
// true and a field reads as null instead of throwing.
TEST(DataSet, DecimalsWithLargeScaleAreFmtBcdAndCurrencyStaysCurrency) {
  std::vector<RsField> f(3);
  f[0] = {"a", ftBCD, 0, 20, 2};
  f[1] = {"b", ftBCD, 0, 18, 6};
  f[2] = {"c", ftCurrency};
  TADODataSet d;
  d.SetRecordset(Recordset::Create(f));
  EXPECT_EQ(d.Fields(0)->DataType(), ftFMTBcd);
  EXPECT_EQ(d.Fields(1)->DataType(), ftFMTBcd);
  EXPECT_EQ(d.Fields(2)->DataType(), ftCurrency);
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_TRUE(d.Bof() && d.Eof());
  EXPECT_TRUE(d.Fields(0)->Value().IsNull());
}

TEST(DataSet, NavigationBofEofAndRecNo) {
  TADODataSet d;
  d.SetRecordset(Rows());
  std::string walk;
  for (d.First(); !d.Eof(); d.Next()) walk += d.Fields(3)->AsString();
  EXPECT_EQ(walk, "12345678");
  EXPECT_EQ(d.RecNo(), 8);  // Eof stays on the last record
  // Row 8 is visited again because walk is appended to, so the backward pass adds 87654321 to the
  // first string.
  for (d.Last(); !d.Bof(); d.Prior()) walk += d.Fields(3)->AsString();
  EXPECT_EQ(walk, "1234567887654321");
  EXPECT_EQ(d.RecNo(), 1);
  d.SetRecNo(5);
  EXPECT_EQ(d.Fields(3)->AsInteger(), 5);
  d.SetRecNo(99);  // clamped
  EXPECT_EQ(d.RecNo(), 8);
  d.SetRecNo(-3);
  EXPECT_EQ(d.RecNo(), 1);
  // MoveBy returns the distance really moved: from 1 to 4 is 3, then from 4 only 4 records remain
  // of the 100 asked for, and running past the end sets Eof.
  EXPECT_EQ(d.MoveBy(3), 3);
  EXPECT_EQ(d.MoveBy(100), 4);
  EXPECT_TRUE(d.Eof());
}

// The two flags of TLocateOptions are, in order, ignore case and partial key. Where two rows
// match, the first in the view is expected: L_ZTBH 4 is in rows 3 and 7, and 3 is the answer. The
// key 4.5 must find nothing, so it may not be cut to 4.
TEST(DataSet, LocateByOneOrTwoFieldsWithOptions) {
  TADODataSet d;
  d.SetRecordset(Rows());
  // Rows: (id, L_ZTBH, VC_FZR) = (1,2,li) (2,3,王五) (3,4,Zhao) (4,1,Zhang) (5,2,li) ...
  struct Case {
    const char* fields;
    Variant key;
    TLocateOptions opt;
    bool found;
    int id;
  };
  const Case kCases[] = {
      {"L_ZTBH", 4, {}, true, 3},
      {"l_ztbh", "4", {}, true, 3},                        // the key converts to the field's type
      {"L_ZTBH", 4.5, {}, false, 0},
      {"VC_FZR", "ZHAO", {}, false, 0},
      {"VC_FZR", "ZHAO", {true, false}, true, 3},
      {"VC_FZR", "Zh", {false, true}, true, 3},            // partial key: the field begins with it
      {"VC_FZR", "zh", {true, true}, true, 3},
      {"L_ZTBH;VC_FZR", Variant(std::vector<Variant>{1, "Zhang"}), {}, true, 4},
      {"L_ZTBH; VC_FZR", Variant(std::vector<Variant>{1, "zhang"}), {true, false}, true, 4},
      {"L_ZTBH;VC_FZR", Variant(std::vector<Variant>{1, "li"}), {}, false, 0},
      {"n_amount", Variant::FromDecimal("6.50"), {}, true, 6},
      {"n_amount", 6.5, {}, true, 6},
  };
  // The first look on a fresh view walks it, later ones use the table: both answer alike.
  for (int looks : {1, 3}) {
    for (const Case& c : kCases) {
      // In the second pass the recordset is left in place, so its cases all search the same view.
      if (looks == 1) d.SetRecordset(Rows());
      for (int k = 0; k < looks; ++k) {
        // Starting on the last row shows that the search does not begin at the cursor, and that a
        // failed one leaves the cursor where it was, on id 8.
        d.SetRecNo(8);
        EXPECT_EQ(d.Locate(c.fields, c.key, c.opt), c.found) << c.fields << " " << c.key.ToString() << " look " << k;
        EXPECT_EQ(d.FieldByName("id_hidden")->AsInteger(), c.found ? c.id : 8) << c.fields << " " << c.key.ToString();
      }
    }
  }
  EXPECT_THROW(d.Locate("nosuch", 1), DataSetError);
  // Two fields need an array of two keys; a single value throws.
  EXPECT_THROW(d.Locate("L_ZTBH;VC_FZR", 1), DataSetError);
}

// Each step changes what an earlier Locate could have remembered: a deleted row, a new order, a
// new value. L_ZTBH 3 is in ids 2 and 6, so under the descending sort 6 comes first.
TEST(DataSet, LocateFollowsDeletesSortsAndValueChanges) {
  TADODataSet d;
  d.SetRecordset(Rows());
  ASSERT_TRUE(d.Locate("L_ZTBH", 2));
  EXPECT_EQ(d.FieldByName("id_hidden")->AsInteger(), 1);  // the first in the current order
  d.Delete();
  ASSERT_TRUE(d.Locate("L_ZTBH", 2));
  EXPECT_EQ(d.FieldByName("id_hidden")->AsInteger(), 5);
  d.SetSort("id_hidden DESC");
  ASSERT_TRUE(d.Locate("L_ZTBH", 3));
  EXPECT_EQ(d.FieldByName("id_hidden")->AsInteger(), 6);
  d.FieldByName("L_ZTBH")->SetValue(77);
  EXPECT_TRUE(d.Locate("L_ZTBH", 77));
  EXPECT_FALSE(d.Locate("L_ZTBH", Variant::Null()));
}

TEST(DataSet, DeleteMovesToTheNextOrTheNewLast) {
  TADODataSet d;
  d.SetRecordset(Rows());
  d.SetRecNo(3);
  d.Delete();
  EXPECT_EQ(d.RecNo(), 3);
  EXPECT_EQ(d.FieldByName("id_hidden")->AsInteger(), 4);
  d.Last();
  d.Delete();
  EXPECT_EQ(d.RecordCount(), 6);
  EXPECT_EQ(d.RecNo(), 6);
  EXPECT_EQ(d.FieldByName("id_hidden")->AsInteger(), 7);
  // A clone shares the rows with its source: deletes made later through the dataset empty the
  // clone too.
  RecordsetPtr clone = d.Recordset()->Clone();
  EXPECT_EQ(clone->RecordCount(), 6);
  while (!d.IsEmpty()) d.Delete();
  EXPECT_TRUE(d.Bof() && d.Eof());
  EXPECT_THROW(d.Delete(), DataSetError);
  EXPECT_EQ(clone->RecordCount(), 0);
}

// Records read and deleted by bookmark, the cursor left alone, under a sort and a row filter:
// the ones kept stay in their order, the current one stays or the next takes its place, one change
// is notified, and a bad bookmark deletes nothing.
TEST(DataSet, RecordsReadAndDeletedByBookmark) {
  struct Case {
    const char* what;
    std::vector<int> deleted;  // id_hidden
    int current;  // id_hidden
    const char* kept;  // id_hidden in order
    int currentAfter;  // 0: empty
  };
  // Sorted by VC_FZR, ids 4 and 8 (Zhang) filtered out: li 1,5, Zhao 3,7, then 王五 2,6.
  const Case cases[] = {
      {"none", {}, 5, "1,5,3,7,2,6", 5},
      {"the current one: the next", {5, 3}, 5, "1,7,2,6", 7},
      {"the last, current: the new last", {6}, 6, "1,5,3,7,2", 2},
      {"the first, the current kept", {1}, 3, "5,3,7,2,6", 3},
      {"all", {1, 5, 3, 7, 2, 6}, 1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TADODataSet d;
    d.SetRecordset(Rows());
    d.SetSort("VC_FZR");
    const int hidden = d.FieldByName("id_hidden")->Index();
    // The remainder is used as a truth value: ids 4 and 8 give 0 and are dropped.
    d.SetRowFilter(
        [hidden](const Recordset& rs, Recordset::Bookmark row) { return rs.RowValue(row, hidden).ToInt() % 4; });
    Recorder r(&d);
    TField* id = d.FieldByName("id_hidden");
    TField* person = d.FieldByName("VC_FZR");
    std::vector<TBookmark> records = d.RecordBookmarks();
    std::string order, scratch;
    for (const TBookmark& b : records) {
      order += (order.empty() ? "" : ",") + id->ValueAt(b).ToString();
      EXPECT_EQ(person->TextAt(b, scratch),
                d.Recordset()->RowValue(static_cast<Recordset::Bookmark>(b.id), 1).ToString());
    }
    EXPECT_EQ(order, "1,5,3,7,2,6");
    // Locate comes before the clear because moving the cursor notifies as well.
    EXPECT_TRUE(d.Locate("id_hidden", c.current));
    r.events.clear();
    std::vector<TBookmark> gone;
    // Bookmarks number the rows from 0 in the order they were added, whatever the sort, so id n
    // has bookmark n - 1.
    for (int n : c.deleted) gone.push_back({n - 1});
    // With ids 5 and 3 deleted and 5 current, the next row, 3, is gone as well, so the cursor must
    // go on to 7.
    d.DeleteRecords(gone);
    EXPECT_EQ(r.events, c.deleted.empty() ? std::vector<std::string>{} : std::vector<std::string>{"change"});
    std::string kept;
    for (const TBookmark& b : d.RecordBookmarks()) kept += (kept.empty() ? "" : ",") + id->ValueAt(b).ToString();
    EXPECT_EQ(kept, c.kept);
    if (c.currentAfter) {
      EXPECT_EQ(id->AsInteger(), c.currentAfter);
      EXPECT_FALSE(d.Bof() || d.Eof());
    } else {
      EXPECT_TRUE(d.IsEmpty());
      EXPECT_TRUE(d.Bof() && d.Eof());
    }
    for (const TBookmark& b : gone) EXPECT_THROW(id->ValueAt(b), DataSetError);
  }

  TADODataSet d;
  d.SetRecordset(Rows());
  std::string scratch;
  // Bookmark 0 is valid and stands first in both lists, yet the count stays 8: the whole list is
  // checked before a row is deleted.
  EXPECT_THROW(d.DeleteRecords({{0}, {-1}}), DataSetError);
  EXPECT_THROW(d.DeleteRecords({{0}, {99}}), RecordsetError);
  EXPECT_EQ(d.RecordCount(), 8);
  EXPECT_THROW(d.FieldByName("VC_FZR")->TextAt({99}, scratch), DataSetError);
  d.Close();
  EXPECT_TRUE(d.RecordBookmarks().empty());
  EXPECT_THROW(d.DeleteRecords({{0}}), DataSetError);
  EXPECT_THROW(d.FieldByName("VC_FZR")->ValueAt({0}), DataSetError);
}

// A bookmark names the row and not its position, so it finds id 4 again after the sort. Once the
// row is deleted, GotoBookmark returns false and does not throw, as it does for a default
// bookmark.
TEST(DataSet, BookmarksSurviveSortButNotDeletion) {
  TADODataSet d;
  d.SetRecordset(Rows());
  d.SetRecNo(4);
  TBookmark b = d.GetBookmark();
  d.SetSort("VC_FZR");
  d.First();
  EXPECT_TRUE(d.GotoBookmark(b));
  EXPECT_EQ(d.FieldByName("id_hidden")->AsInteger(), 4);
  d.Delete();
  EXPECT_FALSE(d.BookmarkValid(b));
  EXPECT_FALSE(d.GotoBookmark(b));
  EXPECT_FALSE(d.GotoBookmark(TBookmark{}));
}

// DisableControls nests: after two calls the first EnableControls changes nothing, and the second
// sends a single change for the held back Next and Delete. The scroll comes from the Next before
// them, record from SetValue and the last change from SetSort.
TEST(DataSet, NotificationsAreHeldBackWhileControlsAreDisabled) {
  TADODataSet d;
  Recorder r(&d);
  d.SetRecordset(Rows());
  EXPECT_EQ(r.events, (std::vector<std::string>{"state", "change"}));
  r.events.clear();
  d.Next();
  d.DisableControls();
  d.DisableControls();
  d.Next();
  d.Delete();
  d.EnableControls();
  EXPECT_TRUE(d.ControlsDisabled());
  d.EnableControls();
  d.EnableControls();  // unbalanced: ignored
  d.FieldByName("VC_FZR")->SetValue("new");
  d.SetSort("L_ZTBH");
  EXPECT_EQ(r.events, (std::vector<std::string>{"scroll", "change", "record", "change"}));
  r.events.clear();
  // PresentRecord returns the record number it left, which the second call uses to go back.
  int former = d.PresentRecord(5);  // silent
  EXPECT_EQ(d.RecNo(), 5);
  d.PresentRecord(former);
  EXPECT_EQ(d.RecNo(), former);
  EXPECT_TRUE(r.events.empty());
  {
    TADODataSet gone;
    r.ds.SetDataSet(&gone);
  }
  EXPECT_EQ(r.ds.DataSet(), nullptr);  // a destroyed dataset detaches its data sources
}

TEST(DataSet, FilterAndFilteredGoToTheRecordset) {
  TADODataSet d;
  d.SetRecordset(Rows());
  d.SetFilter("L_ZTBH = 2");
  EXPECT_EQ(d.RecordCount(), 8);  // not filtered yet
  d.SetFiltered(true);
  EXPECT_EQ(d.RecordCount(), 2);
  EXPECT_EQ(d.Recordset()->Filter(), "L_ZTBH = 2");
  // A filter that does not parse throws while filtering is on, and the former text stays in force.
  EXPECT_THROW(d.SetFilter("L_ZTBH = "), RecordsetError);
  EXPECT_EQ(d.Filter(), "L_ZTBH = 2");
  d.SetFiltered(false);
  EXPECT_EQ(d.RecordCount(), 8);
  TADODataSet closed;
  EXPECT_THROW(closed.SetSort("x"), DataSetError);
}

// The dataset becomes active with the first AppendRecord, and each append leaves the cursor on the
// new record. EmptyDataSet removes the records but keeps the fields.
TEST(MemDataSet, AppendAndEmpty) {
  std::vector<TFieldDef> defs(2);
  defs[0].Name = "code";
  defs[0].DataType = ftString;
  defs[1].Name = "n";
  defs[1].DataType = ftInteger;
  TMemDataSet m(defs);
  EXPECT_FALSE(m.Active());
  m.AppendRecord({"a", 1});
  m.AppendRecord({"b", 2});
  EXPECT_TRUE(m.Active());
  EXPECT_EQ(m.RecNo(), 2);
  EXPECT_EQ(m.FieldByName("code")->AsString(), "b");
  EXPECT_TRUE(m.Locate("code", "a"));
  EXPECT_EQ(m.RecNo(), 1);
  m.EmptyDataSet();
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(m.FieldCount(), 2);
}

}  // namespace
