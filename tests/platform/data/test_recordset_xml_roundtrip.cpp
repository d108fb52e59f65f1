#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/data/Hex.h"
#include "platform/data/RecordsetXml.h"
#include "Samples.h"

namespace {

// A failed read is reported here with the reader's message but doesn't stop the test, because
// EXPECT isn't fatal. The null pointer is still returned, so callers must ASSERT on the result
// before they use it.
RecordsetPtr Load(const std::string& text, const std::string& what) {
  std::string err;
  RecordsetPtr rs = ReadRecordsetXml(text, &err);
  EXPECT_TRUE(rs) << what << ": " << err;
  return rs;
}

// A value as the snapshots show it: quoted, binary values in hex, NULL for a Null.
std::string Shown(const Variant& v, TFieldType t) {
  // The missing quotes are what tell a Null from text: a Null gives NULL, an empty string gives ''
  // and the text NULL would give 'NULL'.
  if (v.IsNull()) return "NULL";
  std::string s = v.ToString();
  // Raw bytes could hold a zero or unprintable characters, so these types are shown in hex: the
  // three bytes 00 01 02 appear as '000102'.
  if (t == ftBytes || t == ftVarBytes || t == ftBlob) {
    s = HexOf(s);
  }
  return "'" + s + "'";
}

// Joins one row's values with '|' in field order. The flag picks the source for the whole row: the
// values before the change, or the current ones.
std::string Values(const Recordset& rs, Recordset::Bookmark b, bool original) {
  std::string s;
  for (int f = 0; f < rs.FieldCount(); ++f)
    s += (f ? "|" : "") + Shown(original ? rs.OriginalValue(b, f) : rs.RowValue(b, f), rs.Fields()[static_cast<size_t>(f)].type);
  return s;
}

// A status other than New or Modified falls to "plain", so an Unmodified row reads as plain.
// Deletion isn't told here; Dump adds that word itself.
const char* StatusName(Recordset::RowStatus s) {
  switch (s) {
    case Recordset::RowStatus::New: return "new";
    case Recordset::RowStatus::Modified: return "modified";
    default: return "plain";
  }
}

// Declared ahead because Snapshot calls Dump for its rows and Dump calls Snapshot for the
// children.
void Dump(const Recordset& rs, Recordset::Bookmark b, bool deleted, const std::string& ind, std::vector<std::string>& out);

// Everything a re-save must keep, one line each: fields with their attributes, the visible rows in
// order with their status (and a changed row's values before the change), the pending deletes, and
// the children of each row, indented under it.
std::vector<std::string> Snapshot(const Recordset& rs, const std::string& ind = "") {
  std::vector<std::string> out;
  for (const RsField& f : rs.Fields())
    out.push_back(ind + "field " + f.name + " " + FieldTypeName(f.type) + " size=" + std::to_string(f.size) +
                  " precision=" + std::to_string(f.precision) + " scale=" + std::to_string(f.numericScale) +
                  (f.key ? " key" : "") + (f.hidden ? " hidden" : "") + (f.nullable ? " nullable" : "") +
                  (f.isLong ? " long" : "") + (f.fixedLength ? " fixed" : ""));
  // The walk runs on a clone so that the cursor of rs stays where it is. Filter and sort are set
  // on the clone explicitly, which gives the lines the same rows and order that rs shows. The
  // clone's bookmarks are then used on rs itself, so this relies on both sharing bookmarks.
  RecordsetPtr walk = rs.Clone();
  walk->SetFilter(rs.Filter());
  walk->SetSort(rs.Sort());
  for (walk->MoveFirst(); !walk->Eof(); walk->MoveNext()) Dump(rs, walk->GetBookmark(), false, ind, out);
  for (Recordset::Bookmark b : rs.PendingDeletes()) Dump(rs, b, true, ind, out);
  return out;
}

// Writes one row, then its children below it. A deleted row is shown by its original values, as in
// "deleted plain: '99'|...", while a modified one shows the current values followed by "was" and
// the original ones.
void Dump(const Recordset& rs, Recordset::Bookmark b, bool deleted, const std::string& ind, std::vector<std::string>& out) {
  Recordset::RowStatus st = rs.Status(b);
  std::string line = ind + (deleted ? "deleted " : "") + StatusName(st) + ": " + Values(rs, b, deleted);
  if (st == Recordset::RowStatus::Modified && !deleted) line += " was " + Values(rs, b, true);
  out.push_back(line);
  for (const std::string& name : rs.ChildNames()) {
    RecordsetPtr kids = rs.Children(b, name);
    // A child with neither rows nor pending deletes adds no lines, not even its name or fields.
    // One holding only deletes must still be shown, hence the second condition.
    if (kids->RecordCount() == 0 && kids->PendingDeletes().empty()) continue;
    out.push_back(ind + "  <" + name + ">");
    // The child's name is indented by two spaces and its content by four, and the recursion adds
    // the same again at each level.
    for (std::string& l : Snapshot(*kids, ind + "    ")) out.push_back(std::move(l));
  }
}

// Load, save, load again: the same fields, rows, changes and children; a second save writes the
// same text as the first.
void ExpectRoundTrip(const std::string& text, const std::string& what) {
  // Names the file in each failure below, which matters because the callers loop over many files.
  SCOPED_TRACE(what);
  RecordsetPtr first = Load(text, what);
  // A fatal assertion returns from this helper only, so the caller's loop goes on to the next
  // file.
  ASSERT_TRUE(first);
  std::string saved = WriteRecordsetXml(*first);
  RecordsetPtr again = Load(saved, what + " (saved)");
  ASSERT_TRUE(again) << saved;
  EXPECT_EQ(Snapshot(*again), Snapshot(*first)) << saved;
  // Compared with the first save and not with the input text, since an input may be laid out
  // differently from what the writer produces.
  EXPECT_EQ(WriteRecordsetXml(*again), saved);
}

// Returns bare file names, to which callers add the directory again by plain concatenation, so the
// directory must end with a separator. A directory that can't be opened gives an empty list; the
// minimum counts in the tests turn that into a failure.
std::vector<std::string> XmlFilesIn(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // The length test comes first so that size minus 4 can't wrap around for short names such as
      // "."; it also leaves out a file called just ".xml".
      if (n.size() > 4 && n.substr(n.size() - 4) == ".xml") files.push_back(n);
    }
    closedir(d);
  }
  // readdir gives no fixed order, so sorting keeps the runs and their failure output repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// A recordset built as the server builds its answers: every field type, key, hidden, sizes.
RecordsetPtr FreshRecordset() {
  const std::vector<RsField> fields = {
      {.name = "l_ztbh", .type = ftInteger, .key = true, .nullable = false},
      {.name = "vc_fzr", .type = ftWideString, .size = 32},
      {.name = "vc_name", .type = ftString, .size = 100},
      {.name = "n_je", .type = ftBCD, .precision = 18, .numericScale = 2},
      {.name = "d_xgsj", .type = ftDateTime},
      {.name = "d_day", .type = ftDate},
      {.name = "t_time", .type = ftTime},
      {.name = "b_ok", .type = ftBoolean},
      {.name = "f_rate", .type = ftFloat},
      {.name = "m_cash", .type = ftCurrency},
      {.name = "s_small", .type = ftSmallint},
      {.name = "x_bin", .type = ftVarBytes, .size = 16},
      {.name = "big", .type = ftLargeint, .hidden = true},
      {.name = "vc memo", .type = ftWideMemo},  // no XML name: a stand-in name and rs:name
      {.name = "g_id", .type = ftGuid},
      {.name = "row", .type = ftWideString},  // the row element's name: a stand-in too
  };
  RecordsetPtr rs = Recordset::Create(fields);
  // A row with a value in each of the 16 fields. The binary value passes its length of 3 because a
  // plain literal would end at its leading zero byte, and 1 is widened to int64_t before the shift
  // because 1 << 40 doesn't fit a 32-bit int.
  rs->AddRow({1, "张三", "O'Brien & <Co>", Variant::FromDecimal("-12.50"), Variant::FromDate(EncodeDateTime(2024, 2, 29, 13, 5, 9, 250)),
              Variant::FromDate(EncodeDate(1995, 8, 24)), Variant::FromDate(EncodeDateTime(1899, 12, 30, 10, 30, 0)), true, 0.1,
              Variant::FromCurrency(3000000), 7, std::string("\x00\x7f\xff", 3), int64_t(1) << 40, "line1\nline2\ttab",
              "{0AA3BC7E-1E2B-4B7D-9C2F-2D3F4E5A6B7C}", "r"});
  // Mostly Nulls, with empty strings beside them to keep the two apart. The currency is the
  // smallest 64-bit integer, written as a subtraction because its positive counterpart doesn't fit
  // in a long long.
  rs->AddRow({2, "", Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), false, -1.5e20,
              Variant::FromCurrency(-9223372036854775807LL - 1), Variant::Null(), std::string(), Variant::Null(), Variant::Null(),
              Variant::Null(), Variant::Null()});
  // Gives only the first of the 16 values, to cover a row shorter than the field list.
  rs->AddRow({3});
  return rs;
}

// What the server answers with is written exactly as before.
TEST(RecordsetXmlRoundTrip, ARecordsetBuiltHereIsWrittenAsBefore) {
  RecordsetPtr rs = FreshRecordset();
  EXPECT_EQ(WriteRecordsetXml(*rs), ReadFile(FixtureDir() + "fresh-answer.xml"));
  // Its changes are not tracked: deleted rows vanish, changed ones are plain rows.
  rs->MoveFirst();
  // Changes vc_fzr in the first row. The delete further down hits the last row, so this row is
  // still there to be found in the XML.
  rs->SetValue(1, "李四");
  EXPECT_EQ(rs->Status(rs->GetBookmark()), Recordset::RowStatus::Unmodified);
  rs->MoveLast();
  rs->Delete();
  EXPECT_TRUE(rs->PendingDeletes().empty());
  std::string xml = WriteRecordsetXml(*rs);
  for (const char* tag : {"rs:update", "rs:insert", "rs:delete", "rs:original", "rs:forcenull"})
    EXPECT_EQ(xml.find(tag), std::string::npos) << tag;
  EXPECT_NE(xml.find("vc_fzr='李四'"), std::string::npos);
}

TEST(RecordsetXmlRoundTrip, EverySampleFileKeepsEverything) {
  SKIP_WITHOUT_SAMPLES();
  std::vector<std::string> files = XmlFilesIn(SampleDir());
  // Without a minimum, an empty or wrong directory would let the loop run zero times and the test
  // pass.
  ASSERT_GE(files.size(), 10u);
  for (const std::string& f : files) ExpectRoundTrip(ReadFile(SampleDir() + f), f);
}

TEST(RecordsetXmlRoundTrip, EveryFixtureKeepsEverything) {
  std::vector<std::string> files = XmlFilesIn(FixtureDir());
  ASSERT_GE(files.size(), 5u);
  for (const std::string& f : files) ExpectRoundTrip(ReadFile(FixtureDir() + f), f);
}

// Files laid out as the format's writers lay them out come back byte for byte.
TEST(RecordsetXmlRoundTrip, FilesInTheWritersLayoutComeBackByteForByte) {
  for (const char* f : {"fresh-answer.xml", "pending-changes.xml", "accounts-shape.xml"}) {
    std::string text = ReadFile(FixtureDir() + f);
    RecordsetPtr rs = Load(text, f);
    ASSERT_TRUE(rs);
    // Stricter than ExpectRoundTrip: the output is compared with the input text itself, so a
    // change in quoting, whitespace or attribute order fails here.
    EXPECT_EQ(WriteRecordsetXml(*rs), text) << f;
  }
}

TEST(RecordsetXmlRoundTrip, PendingChangesStayChanges) {
  RecordsetPtr rs = Load(ReadFile(FixtureDir() + "pending-changes.xml"), "pending-changes.xml");
  ASSERT_TRUE(rs);
  // Six field lines come first, then the visible rows, then the pending delete. Row 102 covers
  // changes in both directions: its M JE went from 300 to Null and its X_SIG from Null to ff. Row
  // 105 holds an empty string where row 104 has a Null.
  EXPECT_EQ(Snapshot(*rs), (std::vector<std::string>{
      "field L_ZTBH ftInteger size=4 precision=10 scale=0 key fixed",
      "field VC_FZR ftWideString size=32 precision=0 scale=0 nullable",
      "field M JE ftCurrency size=8 precision=19 scale=0 nullable fixed",
      "field D_XGSJ ftDateTime size=16 precision=0 scale=0 nullable fixed",
      "field B_OK ftBoolean size=2 precision=0 scale=0 nullable fixed",
      "field X_SIG ftVarBytes size=16 precision=0 scale=0 nullable",
      "plain: '101'|'张三'|'1200.5'|'2026-03-01 09:15:00'|'True'|'000102'",
      "modified: '102'|'王芳'|NULL|'2026-03-02 10:00:00'|'False'|'ff' was '102'|'李四'|'300'|'2026-03-02 10:00:00'|'False'|NULL",
      "new: '103'|'O'Brien & Co'|NULL|NULL|NULL|NULL",
      "new: '104'|NULL|'-0.0001'|NULL|NULL|NULL",
      "plain: '105'|''|NULL|NULL|NULL|NULL",
      "deleted plain: '99'|'赵六'|'50'|NULL|NULL|NULL",
  }));
  // The snapshot shows NULL for four fields of row 103, but the XML tells them apart: D_XGSJ and
  // B_OK are listed in rs:forcenull, while M JE and X_SIG are left out. Only the text can show
  // this. M JE can't be an attribute name because of its space, so it appears as c2.
  std::string xml = WriteRecordsetXml(*rs);
  // A new row's Null stays a Null given (rs:forcenull), a value left out stays left out.
  EXPECT_NE(xml.find("<z:row L_ZTBH='103' VC_FZR='O&#x27;Brien &#x26; Co' rs:forcenull='D_XGSJ B_OK'/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<z:row L_ZTBH='104' c2='-0.0001'/>"), std::string::npos) << xml;
}

// On a recordset read from a file, SetValue and Delete become changes of their own.
TEST(RecordsetXmlRoundTrip, ChangesMadeAfterLoadingAreSavedAsChanges) {
  RecordsetPtr rs = Load(ReadFile(FixtureDir() + "pending-changes.xml"), "pending-changes.xml");
  ASSERT_TRUE(rs);
  // Moves the cursor to the row with this L_ZTBH. FAIL returns from the lambda only, so after a
  // missing id the test carries on with the cursor at the end.
  auto go = [&](int id) {
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
      if (rs->Value(0) == Variant(id)) return;
    FAIL() << id;
  };
  go(101);
  rs->SetValue(1, "张三丰");  // a plain row becomes a changed row
  go(102);
  rs->SetValue(1, Variant::Null());  // a changed row keeps its first original
  go(104);
  rs->SetValue(1, "新");  // a new row's value left out is now given
  go(105);
  rs->Delete();  // a plain row becomes a pending delete
  go(103);
  rs->Delete();  // a new row deleted is gone: there is nothing to send back
  rs->AddRow({106, "新人"});  // a row added is a new row; its Nulls are Nulls given
  RecordsetPtr back = Load(WriteRecordsetXml(*rs), "saved");
  ASSERT_TRUE(back);
  std::vector<std::string> rows = Snapshot(*back);
  // Drops the six field lines, which the steps above don't touch, and leaves the rows.
  rows.erase(rows.begin(), rows.begin() + 6);
  // Row 102 still has '李四' as its original, not the '王芳' it held just before this edit. Row 103 is
  // gone without a trace, and the new delete of 105 is listed ahead of 99, which was already
  // pending in the file.
  EXPECT_EQ(rows, (std::vector<std::string>{
      "modified: '101'|'张三丰'|'1200.5'|'2026-03-01 09:15:00'|'True'|'000102' was '101'|'张三'|'1200.5'|'2026-03-01 09:15:00'|'True'|'000102'",
      "modified: '102'|NULL|NULL|'2026-03-02 10:00:00'|'False'|'ff' was '102'|'李四'|'300'|'2026-03-02 10:00:00'|'False'|NULL",
      "new: '104'|'新'|'-0.0001'|NULL|NULL|NULL",
      "new: '106'|'新人'|NULL|NULL|NULL|NULL",
      "deleted plain: '105'|''|NULL|NULL|NULL|NULL",
      "deleted plain: '99'|'赵六'|'50'|NULL|NULL|NULL",
  }));
}

TEST(RecordsetXmlRoundTrip, ChildRecordsetsWithTheirSchemaRowsAndChanges) {
  RecordsetPtr rs = Load(ReadFile(FixtureDir() + "accounts-shape.xml"), "accounts-shape.xml");
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->FieldCount(), 2);  // children are no columns
  // Only direct children are named: Rights belongs to People and so is missing here.
  EXPECT_EQ(rs->ChildNames(), (std::vector<std::string>{"People"}));
  // Row 1 stays plain although its People hold a new and a deleted row, so a child's changes don't
  // mark the parent. Row 2 has no People lines because Dump skips an empty child. The deleted row
  // 4 still shows its child.
  EXPECT_EQ(Snapshot(*rs), (std::vector<std::string>{
      "field L_ZTBH ftInteger size=4 precision=0 scale=0 key fixed",
      "field VC_NAME ftWideString size=60 precision=0 scale=0 nullable",
      "plain: '1'|'华夏成长'",
      "  <People>",
      "    field L_ZTBH ftInteger size=4 precision=0 scale=0 hidden fixed",
      "    field VC_FZR ftWideString size=32 precision=0 scale=0",
      "    plain: '1'|'zhangwei'",
      "      <Rights>",
      "        field VC_FZR ftWideString size=32 precision=0 scale=0",
      "        field L_LEVEL ftSmallint size=2 precision=0 scale=0 fixed",
      "        plain: 'zhangwei'|'1'",
      "    plain: '1'|'wangfang'",
      "    new: '1'|'lisi'",
      "    deleted plain: '1'|'zhaoliu'",
      "plain: '2'|'南方稳健'",
      "modified: '3'|'嘉实增长' was '3'|'嘉实'",
      "  <People>",
      "    field L_ZTBH ftInteger size=4 precision=0 scale=0 hidden fixed",
      "    field VC_FZR ftWideString size=32 precision=0 scale=0",
      "    plain: '3'|'admin'",
      "      <Rights>",
      "        field VC_FZR ftWideString size=32 precision=0 scale=0",
      "        field L_LEVEL ftSmallint size=2 precision=0 scale=0 fixed",
      "        plain: 'admin'|'3'",
      "        plain: 'admin'|'2'",
      "deleted plain: '4'|'已撤销'",
      "  <People>",
      "    field L_ZTBH ftInteger size=4 precision=0 scale=0 hidden fixed",
      "    field VC_FZR ftWideString size=32 precision=0 scale=0",
      "    plain: '4'|'old'",
  }));
  // A child copy is read-only, and is a recordset file of its own.
  rs->MoveFirst();
  RecordsetPtr people = rs->Children(rs->GetBookmark(), "People");
  EXPECT_THROW(people->SetValue(1, "x"), RecordsetError);
  // An unknown child name throws instead of giving a null or empty recordset.
  EXPECT_THROW(rs->Children(rs->GetBookmark(), "Nope"), RecordsetError);
  RecordsetPtr alone = Load(WriteRecordsetXml(*people), "child copy");
  ASSERT_TRUE(alone);
  // The first row's People hold plain, new and deleted rows and a nested Rights, so this also
  // checks that changes and grandchildren survive when a child is saved alone.
  EXPECT_EQ(Snapshot(*alone), Snapshot(*people));
}

// The schema is written back as read: attributes, references, element order; only prefixes take
// their usual spelling.
TEST(RecordsetXmlRoundTrip, SchemaAttributesAsRead) {
  RecordsetPtr rs = Load(ReadFile(FixtureDir() + "readonly-prefixes.xml"), "readonly-prefixes.xml");
  ASSERT_TRUE(rs);
  std::string xml = WriteRecordsetXml(*rs);
  // The writer must not put in an rs:updatable of its own for this schema.
  EXPECT_EQ(xml.find("updatable"), std::string::npos) << xml;
  for (const char* part : {"<s:ElementType name='row' content='eltOnly' rs:CommandTimeout='30' rs:ReshapeName='Funds'>",
                           "<s:attribute type='shared'/>", "<s:extends type='rs:rowbase'/>",
                           "<s:AttributeType name='shared' rs:number='2' rs:writeunknown='true'>",
                           "<z:row L_ZTBH='1' shared='-3' N_JE='12.5' D_RQ='1995-08-24'/>"})
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
}

TEST(RecordsetXmlRoundTrip, SampleSchemasAsRead) {
  SKIP_WITHOUT_SAMPLES();
  // One expectation per entry: the text in present must occur in the saved XML, and the one in
  // absent must not. A null absent means there is nothing to rule out.
  struct Case {
    const char* file;
    const char* present;
    const char* absent;
  };
  // The first entry forbids rs:updatable and the last one demands it, so the attribute may be
  // neither added nor lost. In the currency update the full old row sits in rs:original, while the
  // new row carries just the changed column. A change to Null has no value to write, so it is
  // named in rs:forcenull.
  const Case kCases[] = {
      {"09-tablegram-orders_lines_shape.xml", "<s:ElementType name='row' content='eltOnly' rs:CommandTimeout='30' rs:ReshapeName='Orders'>",
       "rs:updatable"},
      {"09-tablegram-orders_lines_shape.xml", "\t\t<Lines OrderId='100003' LineId='1000033' Quantity='8'/>\n\t</z:row>", nullptr},
      {"12-tablegram-customers_orders_unicode_shape.xml", "rs:keycolumn='true' rs:hidden='true'>", nullptr},
      {"02-tablegram-flat_Currency_states.xml",
       "<rs:update>\n\t\t<rs:original>\n\t\t\t<z:row ID='1' VALUE_FIELD='-922337203685477.5808'/>\n\t\t</rs:original>\n"
       "\t\t<z:row VALUE_FIELD='1.0001'/>\n\t</rs:update>",
       nullptr},
      {"02-tablegram-flat_Currency_states.xml", "<rs:delete>\n\t\t<z:row ID='2' VALUE_FIELD='-1.0001'/>\n\t</rs:delete>", nullptr},
      {"10-tablegram-flat_VarChar_null_states.xml", "\t\t<z:row rs:forcenull='VALUE_FIELD'/>\n\t</rs:update>", nullptr},
      {"01-tablegram-nulls.xml", "<z:row ID='1' rs:forcenull='MAYBE_TEXT MAYBE_INT'/>", nullptr},
      {"07-tablegram-flat_Boolean_boundaries.xml", "rs:updatable='true'", nullptr},
  };
  for (const Case& c : kCases) {
    RecordsetPtr rs = Load(ReadFile(SampleDir() + c.file), c.file);
    ASSERT_TRUE(rs);
    std::string xml = WriteRecordsetXml(*rs);
    EXPECT_NE(xml.find(c.present), std::string::npos) << c.file << ": " << c.present << "\n" << xml;
    if (c.absent) {
      EXPECT_EQ(xml.find(c.absent), std::string::npos) << c.file << ": " << c.absent;
    }
  }
}

// Saved while filtered or sorted: the reload has the same rows in the same order, with their
// changes; deleted rows only where the filter lets them through.
TEST(RecordsetXmlRoundTrip, SavedWhileFilteredOrSortedReloadsTheSameRowsInOrder) {
  struct Case {
    const char* filter;
    const char* sort;
    std::vector<std::string> ids;  // visible, in order
    std::vector<std::string> deleted;
  };
  // In the fourth entry 101 passes with 1200.5, and 102, 103 and 105 pass as Null, while 104 with
  // -0.0001 and the deleted 99 with 50 drop out. Nulls come last in the descending sort, and
  // L_ZTBH DESC then orders them 105, 103, 102. In the last entry only 101, dated the day before,
  // passes; the Null dates don't match.
  const std::vector<Case> kCases = {
      {"", "L_ZTBH DESC", {"105", "104", "103", "102", "101"}, {"99"}},
      {"L_ZTBH >= 102", "", {"102", "103", "104", "105"}, {}},
      {"L_ZTBH < 102", "", {"101"}, {"99"}},
      {"[M JE] > $100 OR [M JE] = NULL", "[M JE] DESC, L_ZTBH DESC", {"101", "105", "103", "102"}, {}},
      {"D_XGSJ < #3/2/2026#", "B_OK", {"101"}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.filter) + " / " + c.sort);
    RecordsetPtr rs = Load(ReadFile(FixtureDir() + "pending-changes.xml"), "pending-changes.xml");
    ASSERT_TRUE(rs);
    rs->SetSort(c.sort);
    rs->SetFilter(c.filter);
    // Puts the cursor on the last visible row, a known place away from the start, so that the
    // position check at the end shows whether saving moved it.
    rs->MoveLast();
    // No filter or sort is set on the reloaded recordset, so the order seen below is the one in
    // the saved text.
    RecordsetPtr back = Load(WriteRecordsetXml(*rs), "saved");
    ASSERT_TRUE(back);
    std::vector<std::string> ids, deleted;
    for (back->MoveFirst(); !back->Eof(); back->MoveNext()) ids.push_back(back->Value(0).ToString());
    for (Recordset::Bookmark b : back->PendingDeletes()) deleted.push_back(back->RowValue(b, 0).ToString());
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(deleted, c.deleted);
    // Statuses and originals travel with the rows.
    auto rowsOnly = [](std::vector<std::string> lines) {
      // Deleted rows were compared by id above, so only lines starting with "deleted" are dropped
      // here; the word further along a line wouldn't match.
      lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("deleted", 0) == 0; }),
                  lines.end());
      return lines;
    };
    // Snapshot applies the filter and sort of rs to its own walk, so both sides list the same rows
    // in the same order.
    EXPECT_EQ(rowsOnly(Snapshot(*back)), rowsOnly(Snapshot(*rs)));
    // Positions count from 1, so the last row's position equals the number of visible rows.
    EXPECT_EQ(rs->AbsolutePosition(), static_cast<long>(c.ids.size()));  // the cursor is kept
  }
}

// Rows deleted in one pass leave the same pending changes as the same rows deleted one by one
// from the last up: a save writes the same file.
TEST(RecordsetXmlRoundTrip, RowsDeletedTogetherAreSavedAsDeletedOneByOne) {
  const std::string text = ReadFile(FixtureDir() + "pending-changes.xml");
  for (const char* sort : {"", "L_ZTBH DESC"}) {
    SCOPED_TRACE(sort);
    RecordsetPtr single = Load(text, "pending-changes.xml"), together = Load(text, "pending-changes.xml");
    ASSERT_TRUE(single && together);
    single->SetSort(sort);
    together->SetSort(sort);
    std::vector<Recordset::Bookmark> rejected;
    long slot = 0;
    for (single->MoveLast(); !single->Bof(); ++slot) {
      if (slot % 2 == 0) {
        rejected.push_back(single->GetBookmark());
        single->Delete();
      } else {
        single->MovePrevious();
      }
    }
    ASSERT_FALSE(rejected.empty());
    together->DeleteRows(rejected);
    EXPECT_EQ(together->PendingDeletes(), single->PendingDeletes());
    EXPECT_EQ(WriteRecordsetXml(*together), WriteRecordsetXml(*single));
  }
}

}  // namespace
