/*
 * Builds a 30-row recordset through the XML writer and parser, then checks parsing, field reads
 * and index lookups against it. The expected positions and memo values follow from the row formula
 * in Assignments, so changing that formula shifts them. The lookup test works on one recordset
 * throughout, and its delete, sort and filter steps build on each other in order.
 */
#include <gtest/gtest.h>

#include "platform/data/RecordsetXml.h"
#include "services/core/ADOData.h"

namespace {

RecordsetPtr Assignments() {
  std::vector<RsField> f(3);
  f[0] = {"l_ztbh", ftInteger};
  f[1] = {"vc_fzr", ftWideString};
  f[2] = {"vc_memo", ftWideString};
  RecordsetXmlWriter w(f);
  const char* people[] = {"Zhang", "li", "王五"};
  // Row i sits at position i + 1. For i = 10 that is position 11, with 10 / 3 + 1 = 4, people[1]
  // and the memo "m10"; an odd i gets a null memo.
  for (int i = 0; i < 30; ++i) {
    w.BeginRow();
    w.AddInt(i / 3 + 1);
    w.AddText(people[i % 3]);
    if (i % 2) w.AddNull(); else w.AddText("m" + std::to_string(i));
    w.EndRow();
  }
  return XmlToRecordSet(w.Finish());
}

TEST(XmlToRecordSet, AnswerOrNothing) {
  EXPECT_TRUE(Assignments());
  EXPECT_EQ(Assignments()->RecordCount(), 30);
  EXPECT_EQ(XmlToRecordSet(""), nullptr);
  EXPECT_EQ(XmlToRecordSet("<xml"), nullptr);
  EXPECT_EQ(XmlToRecordSet("<Result Code=\"-1\"/>"), nullptr);
}

TEST(TzxADOData, GetFieldValueGivesNullForADatabaseNull) {
  RecordsetPtr rs = Assignments();
  rs->SetAbsolutePosition(2);
  EXPECT_TRUE(TzxADOData::GetFieldValue(*rs, "vc_memo").IsNull());
  EXPECT_EQ(TzxADOData::GetFieldValue(*rs, 0), Variant(1));
  rs->MoveNext();
  EXPECT_EQ(TzxADOData::GetFieldValue(*rs, "VC_MEMO"), Variant("m2"));
  EXPECT_THROW(TzxADOData::GetFieldValue(*rs, "nosuch"), RecordsetError);
  // Stepping past the last row leaves no current row, and a read there has to throw rather than
  // pass for a database null.
  rs->MoveLast();
  rs->MoveNext();
  EXPECT_THROW(TzxADOData::GetFieldValue(*rs, 0), RecordsetError);
}

TEST(TzxADOData, LocateOnIndexFields) {
  RecordsetPtr rs = Assignments();
  TzxADOData d;
  d.SetRecordset(rs);
  d.SetIndexFields("l_ztbh,vc_fzr");
  struct Case {
    Variant key;
    TzxSearchKind kind;
    bool found;
    long pos;
  };
  const Case kCases[] = {
      {Variant(std::vector<Variant>{4, "li"}), skExact, true, 11},
      {Variant(std::vector<Variant>{"4", "li"}), skExact, true, 11},   // text converts to the field type
      {Variant(std::vector<Variant>{4, "LI"}), skExact, false, 0},
      {Variant(std::vector<Variant>{4, "LI"}), skCaseInsensitive, true, 11},
      {Variant(std::vector<Variant>{10, "王"}), skPartial, true, 30},
      {Variant(std::vector<Variant>{11, "li"}), skExact, false, 0},
  };
  for (const Case& c : kCases) {
    // Starting from 5 each time shows that a failed Locate leaves the position alone.
    rs->SetAbsolutePosition(5);
    EXPECT_EQ(d.Locate(c.key, c.kind), c.found);
    EXPECT_EQ(rs->AbsolutePosition(), c.found ? c.pos : 5);
  }
  // The index follows deletions, sorts and filters of the recordset.
  rs->SetAbsolutePosition(11);
  rs->Delete();
  EXPECT_FALSE(d.Locate(Variant(std::vector<Variant>{4, "li"})));
  rs->SetSort("l_ztbh DESC");
  // Three rows hold 10. The one written first comes out at position 1, so rows with equal sort
  // keys keep their order.
  ASSERT_TRUE(d.Locate(Variant(std::vector<Variant>{10, "Zhang"})));
  EXPECT_EQ(rs->AbsolutePosition(), 1);
  rs->SetFilter("l_ztbh < 3");
  EXPECT_FALSE(d.Locate(Variant(std::vector<Variant>{10, "Zhang"})));
  EXPECT_THROW(d.SetIndexFields("l_ztbh,nosuch"), RecordsetError);
  TzxADOData empty;
  EXPECT_FALSE(empty.Locate(Variant(1)));
}

}  // namespace
