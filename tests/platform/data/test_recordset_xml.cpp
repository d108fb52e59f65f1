/*
 * Checks the trip of a recordset between memory and its XML text, in both directions. Reading
 * tests hand a text from a sample file, a fixture or a string built in place to ReadRecordsetXml
 * and compare fields and flattened rows; a refused text gives a null pointer and a message in err.
 * Writing tests call WriteRecordsetXml, or drive a RecordsetXmlWriter in the order BeginRow, one
 * Add per field, EndRow, Finish, and mostly judge the text by reading it back. Tests on the sample
 * directory begin with SKIP_WITHOUT_SAMPLES.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

#include "platform/data/Hex.h"
#include "platform/data/RecordsetXml.h"
#include "Samples.h"

namespace {

// Null has two causes here: a file that reads as empty returns it without recording a failure, a
// text the reader refuses also fails the expectation with the file's name. Callers therefore
// assert the result before they use it.
RecordsetPtr LoadSample(const std::string& name) {
  std::string text = ReadFile(SampleDir() + name);
  if (text.empty()) return nullptr;
  std::string err;
  RecordsetPtr rs = ReadRecordsetXml(text, &err);
  EXPECT_TRUE(rs) << name << ": " << err;
  return rs;
}

// Every visible row as "v1|v2|..." with NULL for a Null.
std::vector<std::string> Rows(Recordset& rs) {
  std::vector<std::string> out;
  // The walk follows the current sort and filter and leaves the cursor past the last row, so a
  // test that reads single values afterwards has to call MoveFirst again.
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
    std::string line;
    for (int f = 0; f < rs.FieldCount(); ++f) {
      Variant v = rs.Value(f);
      if (f) line += '|';
      // A Null is asked for before the text is taken, which keeps "6|NULL" apart from "1|", where
      // the value is an empty text.
      line += v.IsNull() ? "NULL" : v.ToString();
    }
    out.push_back(line);
  }
  return out;
}


// What one sample must load as: its fields as name and type in column order, and its rows in the
// form Rows gives.
struct SampleCase {
  const char* file;
  std::vector<std::pair<std::string, TFieldType>> fields;
  std::vector<std::string> rows;
};

// The values are spelled as Variant prints them, so a currency shows no padding to four decimals
// (9.7) and a boolean reads True or False. An empty rows list still checks the fields.
const SampleCase kSamples[] = {
    // rows only in rs:insert; forcenull gives Null, '' stays an empty text
    {"01-tablegram-nulls.xml", {{"ID", ftInteger}, {"MAYBE_TEXT", ftWideString}, {"MAYBE_INT", ftInteger}}, {"1|NULL|NULL", "2||0"}},
    // updated row shows its changed value, the deleted row is gone; currency limits are exact
    {"02-tablegram-flat_Currency_states.xml", {{"ID", ftInteger}, {"VALUE_FIELD", ftCurrency}},
     {"1|1.0001", "3|0", "4|922337203685477.5807"}},
    // entities decoded; '' is not Null
    {"04-tablegram-flat_VarWChar_boundaries.xml", {{"ID", ftInteger}, {"VALUE_FIELD", ftWideString}},
     {"1|", "2|plain ascii", "3|Joe's <xml> & data", "4|한글", "5|tail-value", "6|NULL"}},
    {"07-tablegram-flat_Boolean_boundaries.xml", {{"ID", ftInteger}, {"VALUE_FIELD", ftBoolean}},
     {"1|False", "2|True", "3|False", "4|True", "5|False", "6|NULL"}},
    // hierarchical: the parent rows load, child rows are not columns
    {"09-tablegram-orders_lines_shape.xml", {{"OrderId", ftInteger}, {"CustomerId", ftInteger}, {"Freight", ftCurrency}},
     {"100001|1|7.35", "100002|2|9.7", "100003|3|12.05"}},
    // an update to Null through forcenull, an insert with forcenull
    {"10-tablegram-flat_VarChar_null_states.xml", {{"ID", ftInteger}, {"VALUE_FIELD", ftString}}, {"1|NULL", "3|NULL", "4|NULL"}},
    {"12-tablegram-customers_orders_unicode_shape.xml", {{"CustomerId", ftInteger}, {"CustomerName", ftWideString}},
     {"1|고객 1 / Customer 1", "2|고객 2 / Customer 2", "3|고객 3 / Customer 3"}},
    // empty: the schema loads, no rows
    {"14-tablegram-orders_empty_parent_lines_shape.roundtrip.xml",
     {{"OrderId", ftInteger}, {"CustomerId", ftInteger}, {"Freight", ftCurrency}}, {}},
};

TEST(RecordsetXmlSamples, LoadWithFieldsTypesNullsAndPendingChanges) {
  SKIP_WITHOUT_SAMPLES();
  for (const SampleCase& c : kSamples) {
    SCOPED_TRACE(c.file);
    RecordsetPtr rs = LoadSample(c.file);
    ASSERT_TRUE(rs);
    // Asserted rather than expected because the loop below indexes Fields() by the expected count.
    ASSERT_EQ(rs->FieldCount(), static_cast<int>(c.fields.size()));
    for (size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(rs->Fields()[i].name, c.fields[i].first);
      // Comparing the names of the types makes a mismatch readable in the output; the std::string
      // makes it a comparison of characters and not of pointers.
      EXPECT_EQ(FieldTypeName(rs->Fields()[i].type), std::string(FieldTypeName(c.fields[i].second)));
    }
    EXPECT_EQ(Rows(*rs), c.rows);
    // The count is checked apart from the walk, since RecordCount and MoveNext could disagree.
    EXPECT_EQ(rs->RecordCount(), static_cast<long>(c.rows.size()));
  }
}

TEST(RecordsetXmlSamples, BinaryColumnsDecodeHexAndStripWrappedWhitespace) {
  SKIP_WITHOUT_SAMPLES();
  RecordsetPtr rs = LoadSample("06-tablegram-flat_VarBinary_states.xml");
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Fields()[1].type, ftVarBytes);
  std::vector<std::string> got;
  // The decoded value is raw bytes, so it goes through HexOf to be comparable with printable text.
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) got.push_back(rs->Value(0).ToString() + ":" + HexOf(rs->Value(1).ToString()));
  EXPECT_EQ(got, (std::vector<std::string>{"1:6f8295a8bbcee1f4071a2d40", "3:4a5d708396a9bccfe2f5081b", "4:94a7bacde0f306192c3f5265"}));

  rs = LoadSample("11-tablegram-flat_LongVarBinary_boundaries.xml");
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Fields()[1].type, ftBlob);
  EXPECT_EQ(rs->Fields()[1].size, 4000);
  // No MoveFirst comes before this: a freshly read recordset stands on its first row.
  EXPECT_EQ(HexOf(rs->Value(1).ToString()),
            "001326394c5f728598abbed1e4f70a1d304356697c8fa2b5c8dbee0114273a4d60738699acbfd2e5"
            "f80b1e3144576a7d90a3b6c9dcef0215283b4e6174879aadc0d3e6f90c1f3245586b7e91a4b7caddf00316293c4f6275889baec1d4e7fa"
            "0d");
  rs->MoveLast();
  EXPECT_TRUE(rs->Value(1).IsNull());
}

TEST(RecordsetXmlSamples, ColumnAttributes) {
  SKIP_WITHOUT_SAMPLES();
  RecordsetPtr rs = LoadSample("12-tablegram-customers_orders_unicode_shape.xml");
  ASSERT_TRUE(rs);
  EXPECT_TRUE(rs->Fields()[0].key);
  EXPECT_FALSE(rs->Fields()[1].key);
  EXPECT_EQ(rs->Fields()[0].precision, 10);
  EXPECT_EQ(rs->Fields()[1].size, 80);
  rs = LoadSample("09-tablegram-orders_lines_shape.xml");
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Fields()[2].precision, 19);
  EXPECT_EQ(rs->Value(2).Type(), VarType::Currency);
}

// A schema in another prefix spelling, a referenced attribute type, a hidden column, decimals,
// dates with fraction and zone, a default namespace for rows.
TEST(RecordsetXmlReader, ResolvesPrefixesByNamespaceAndReadsTypes) {
  // The prefixes a, b and c take the places of the usual s, dt and rs, so a reader that looks for
  // fixed prefixes fails here. "shared" is declared outside the ElementType and pulled in by
  // reference, "d" carries its type on the AttributeType itself instead of a datatype child, and
  // "untyped" has no type at all.
  const char* xml =
      "<xml xmlns:a=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" xmlns:b=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\"\n"
      " xmlns:c=\"urn:schemas-microsoft-com:rowset\" xmlns=\"#RowsetSchema\">\n"
      "<a:Schema id=\"RowsetSchema\">\n"
      " <a:AttributeType name=\"shared\" c:number=\"3\" c:hidden=\"true\"><a:datatype b:type=\"i2\"/></a:AttributeType>\n"
      " <a:ElementType name=\"row\" content=\"eltOnly\">\n"
      "  <a:AttributeType name=\"c0\" c:name=\"n amount\" c:number=\"1\"><a:datatype b:type=\"number\" c:dbtype=\"numeric\" c:precision=\"18\" c:scale=\"2\"/></a:AttributeType>\n"
      "  <a:AttributeType name=\"d\" c:number=\"2\" b:type=\"dateTime\" c:dbtype=\"variantdate\"/>\n"
      "  <a:attribute type=\"shared\"/>\n"
      "  <a:AttributeType name=\"untyped\" c:number=\"4\"/>\n"
      "  <a:AttributeType name=\"f\" c:number=\"5\"><a:datatype b:type=\"float\"/></a:AttributeType>\n"
      "  <a:extends type=\"c:rowbase\"/>\n"
      " </a:ElementType>\n"
      "</a:Schema>\n"
      "<c:data>\n"
      " <row c0=\".00\" d=\"2024-03-05T10:20:30.250+08:00\" shared=\"7\" untyped=\"x\" f=\"1.5E+20\"/>\n"
      " <row c0=\"-0012.50\" d=\"2024-03-05\" shared=\"-3\" f=\"-0.25\"/>\n"
      "</c:data>\n"
      "</xml>";
  std::string err;
  RecordsetPtr rs = ReadRecordsetXml(xml, &err);
  ASSERT_TRUE(rs) << err;
  ASSERT_EQ(rs->FieldCount(), 5);
  // The column is called by its c:name, while the rows below carry the value in the attribute c0;
  // the reader has to keep both names.
  EXPECT_EQ(rs->Fields()[0].name, "n amount");
  EXPECT_EQ(rs->Fields()[0].type, ftBCD);
  EXPECT_EQ(rs->Fields()[0].numericScale, 2);
  EXPECT_EQ(rs->Fields()[1].type, ftDateTime);
  EXPECT_EQ(rs->Fields()[2].type, ftSmallint);
  EXPECT_TRUE(rs->Fields()[2].hidden);
  // A column without a declared type falls back to wide text.
  EXPECT_EQ(rs->Fields()[3].type, ftWideString);
  EXPECT_EQ(rs->Fields()[4].type, ftFloat);
  // Decimals are normalised: ".00" becomes 0 and "-0012.50" becomes -12.5. The zone +08:00 does
  // not shift the clock time, which stays 10:20:30, and the attribute "untyped" left out of the
  // second row gives Null.
  EXPECT_EQ(Rows(*rs), (std::vector<std::string>{"0|2024-03-05 10:20:30|7|x|1.5E20",
                                                  "-12.5|2024-03-05|-3|NULL|-0.25"}));
  rs->MoveFirst();
  EXPECT_EQ(rs->Value(0).Type(), VarType::Decimal);
  int y, m, d, h, n, s, ms;
  // The text of a date leaves out the fraction, so the .250 can be seen only by decoding the value
  // itself.
  DecodeDateTime(rs->Value(1).ToDate(), y, m, d, h, n, s, ms);
  EXPECT_EQ(ms, 250);
}

TEST(RecordsetXmlReader, RefusesWhatIsNotAReadableRecordset) {
  SKIP_WITHOUT_SAMPLES();
  std::string good = ReadFile(SampleDir() + "04-tablegram-flat_VarWChar_boundaries.xml");
  ASSERT_FALSE(good.empty());
  struct BadCase {
    std::string text;
    const char* why;
  };
  // Each text must give both a null result and a reason. The two document type cases are refused
  // although no value refers to the declared entity.
  std::vector<BadCase> cases = {
      {"", "empty"},
      {"not xml at all", "not XML"},
      {good.substr(0, good.size() / 2), "truncated"},
      {good.substr(0, good.size() - 8), "truncated before the end tag"},
      {"<root/>", "wrong root"},
      {"<xml/>", "no schema"},
      {"<?xml version='1.0' encoding='klingon'?>" + good, "unknown encoding"},
      {"<!DOCTYPE xml [<!ENTITY a 'aaaa'>]>" + good, "a document type"},
      {"<?xml version='1.0'?><!DOCTYPE xml [<!ENTITY a \"&#38;#60;\">]><xml/>", "entity declaration"},
  };
  // A value that does not fit its column.
  std::string badInt = good;
  // Should the sample ever stop containing ID='2' in this spelling, find returns npos and replace
  // throws, so the case cannot pass on an unchanged text.
  badInt.replace(badInt.find("ID='2'"), 6, "ID='x2'");
  cases.push_back({badInt, "text in an integer column"});
  // 0xff can never begin a character in GBK, so the conversion has to fail at the last byte at the
  // latest.
  std::string badGb = "<?xml version='1.0' encoding='gbk'?>" + good + "\xff";
  cases.push_back({badGb, "invalid GBK bytes"});
  for (const BadCase& c : cases) {
    std::string err;
    EXPECT_EQ(ReadRecordsetXml(c.text, &err), nullptr) << c.why;
    EXPECT_FALSE(err.empty()) << c.why;
  }
}

TEST(RecordsetXmlReader, ReadsGbkDeclaredText) {
  std::string gbk = ReadFile(FixtureDir() + "gbk-names.xml");
  ASSERT_FALSE(gbk.empty());
  // The reader's result is compared with UTF-8 literals below. Finding such a literal in the raw
  // file would mean the fixture had been saved again as UTF-8 and no longer exercised the
  // conversion.
  ASSERT_EQ(gbk.find("基金"), std::string::npos);  // really GBK bytes on disk
  std::string err;
  RecordsetPtr rs = ReadRecordsetXml(gbk, &err);
  ASSERT_TRUE(rs) << err;
  EXPECT_EQ(Rows(*rs), (std::vector<std::string>{"1|华夏基金|张三", "2|南方基金|NULL"}));
}

// One field for each type the round trip covers, with size, scale, key and hidden set on some. The
// tests address the columns by index and one expects a count of 11, so a new column belongs at the
// end and needs the two arrays, the vector size, the loop, that count and the rows of the round
// trip changed together.
std::vector<RsField> AllTypes() {
  std::vector<RsField> f(11);
  const char* names[] = {"l_id", "vc_name", "n_amount", "d_date", "b_flag", "f_rate", "m_cash", "s_small", "x_bin", "big", "vc fzr"};
  TFieldType types[] = {ftInteger, ftWideString, ftBCD, ftDateTime, ftBoolean, ftFloat, ftCurrency, ftSmallint, ftVarBytes, ftLargeint, ftString};
  for (int i = 0; i < 11; ++i) {
    f[i].name = names[i];
    f[i].type = types[i];
  }
  f[1].size = 50;
  f[2].precision = 18;
  f[2].numericScale = 2;
  f[0].key = true;
  f[9].hidden = true;
  return f;
}

TEST(RecordsetXmlWriter, RoundTripsEveryTypeNullsAndReservedCharacters) {
  RecordsetPtr rs = Recordset::Create(AllTypes());
  // The values sit at awkward places. The currency is the lowest 64-bit integer, built in two
  // steps because its digits without the sign do not fit a long long; in ten-thousandths it is
  // -922337203685477.5808. The byte string gives its length because its first byte is NUL, and 1
  // << 40 does not fit 32 bits.
  rs->AddRow({1, "Joe's <a> & \"b\"\ttab\nline", Variant::FromDecimal("12.50"), Variant::FromDate(EncodeDateTime(2024, 1, 2, 3, 4, 5)),
              true, 0.1, Variant::FromCurrency(-922337203685477580LL * 10 - 8), 7, std::string("\x00\xff", 2), int64_t(1) << 40, "张三"});
  // Nulls everywhere but in the key and the last column, whose empty text must not come back as
  // Null.
  rs->AddRow({2, Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
              Variant::Null(), Variant::Null(), Variant::Null(), ""});
  std::string xml = WriteRecordsetXml(*rs);
  // Attribute values are written between apostrophes, so the one in "Joe's" has to go out as a
  // reference or it would end the value.
  EXPECT_NE(xml.find("&#x27;"), std::string::npos);
  EXPECT_NE(xml.find("rs:name='vc fzr'"), std::string::npos);
  std::string err;
  RecordsetPtr back = ReadRecordsetXml(xml, &err);
  ASSERT_TRUE(back) << err << "\n" << xml;
  ASSERT_EQ(back->FieldCount(), rs->FieldCount());
  for (int i = 0; i < rs->FieldCount(); ++i) {
    EXPECT_EQ(back->Fields()[i].name, rs->Fields()[i].name);
    EXPECT_EQ(back->Fields()[i].type, rs->Fields()[i].type) << rs->Fields()[i].name;
  }
  EXPECT_EQ(back->Fields()[1].size, 50);
  EXPECT_EQ(back->Fields()[2].numericScale, 2);
  EXPECT_TRUE(back->Fields()[0].key);
  EXPECT_TRUE(back->Fields()[9].hidden);
  EXPECT_EQ(Rows(*back), Rows(*rs));
  // Rows has left both cursors past the end. Back on the first row the values are compared as
  // Variants, which a comparison of their texts alone would not cover.
  back->MoveFirst();
  rs->MoveFirst();
  for (int i = 0; i < rs->FieldCount(); ++i) EXPECT_EQ(back->Value(i), rs->Value(i)) << rs->Fields()[i].name;
  back->MoveLast();
  EXPECT_TRUE(back->Value(1).IsNull());
  EXPECT_EQ(back->Value(10).Type(), VarType::String);  // '' is not Null
}

TEST(RecordsetXmlWriter, WritesVisibleRowsInOrderAndAnEmptyRecordsetWithItsSchema) {
  RecordsetPtr rs = Recordset::Create(AllTypes());
  EXPECT_TRUE(ReadRecordsetXml(WriteRecordsetXml(*rs)));
  EXPECT_EQ(ReadRecordsetXml(WriteRecordsetXml(*rs))->FieldCount(), 11);
  for (int i = 1; i <= 5; ++i) rs->AddRow({i, "n" + std::to_string(i)});
  rs->SetSort("l_id DESC");
  rs->SetFilter("l_id <> 3");
  // Puts the cursor in the middle, on l_id 4 of the visible 5, 4, 2, 1. The writer must still
  // begin with the first visible row and return here afterwards.
  rs->SetAbsolutePosition(2);
  RecordsetPtr back = ReadRecordsetXml(WriteRecordsetXml(*rs));
  ASSERT_TRUE(back);
  std::vector<std::string> ids;
  for (; !back->Eof(); back->MoveNext()) ids.push_back(back->Value(0).ToString());
  EXPECT_EQ(ids, (std::vector<std::string>{"5", "4", "2", "1"}));
  EXPECT_EQ(rs->AbsolutePosition(), 2);  // the cursor is kept
}

// The written texts of dates and times, milliseconds only where there are some.
TEST(RecordsetXmlWriter, DateAndTimeTexts) {
  std::vector<RsField> f(3);
  f[0] = {"dt", ftDateTime};
  f[1] = {"d", ftDate};
  f[2] = {"t", ftTime};
  RecordsetXmlWriter w(f);
  // Both values go into all three columns, and the column's type decides whether the date, the
  // time or both are written. Year 987 shows that years are padded to four digits.
  const double withMs = EncodeDateTime(2024, 1, 2, 3, 4, 5, 678), whole = EncodeDateTime(987, 12, 31, 23, 59, 59);
  for (double v : {withMs, whole}) {
    w.BeginRow();
    w.AddDate(v);
    w.AddDate(v);
    w.AddDate(v);
    w.EndRow();
  }
  std::string xml = w.Finish();
  EXPECT_NE(xml.find("<z:row dt='2024-01-02T03:04:05.678' d='2024-01-02' t='03:04:05'/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<z:row dt='0987-12-31T23:59:59' d='0987-12-31' t='23:59:59'/>"), std::string::npos) << xml;
}

// Date-time texts read back to the same text, before 1899-12-30 too (the time of day used to be
// added to the day there, which moved it into the next day).
TEST(RecordsetXmlReader, DateTimesReadAsWritten) {
  std::vector<RsField> f(1);
  f[0] = {"dt", ftDateTime};
  // In the usual double form of a date, day zero is 1899-12-30 and the time of day counts away
  // from zero before it: 1899-12-29 06:00 is -1.25, not -0.75. The texts stand on both sides of
  // that day and at the ends of the four-digit years.
  for (const char* text : {"1013-03-01T09:15:00", "1899-12-29T06:00:00", "1899-12-30T18:00:00", "0001-01-01T00:00:01",
                           "1600-06-15T23:59:59.500", "2024-02-29T13:05:09", "9999-12-31T23:59:59"}) {
    std::string xml = WriteRecordsetXml(*Recordset::Create(f));
    // An empty recordset supplies a valid schema, and the row is inserted before the closing tag
    // (a replace of length 0), so the exact date text comes from the test and not from the writer.
    xml.replace(xml.find("</rs:data>"), 0, std::string("\t<z:row dt='") + text + "'/>\n");
    RecordsetPtr rs = ReadRecordsetXml(xml);
    ASSERT_TRUE(rs) << text;
    std::string again = WriteRecordsetXml(*rs);
    EXPECT_NE(again.find(std::string("dt='") + text + "'"), std::string::npos) << text << "\n" << again;
  }
}

TEST(RecordsetXmlWriter, StreamingRowsAndFieldCountChecks) {
  std::vector<RsField> f(3);
  f[0] = {"a", ftInteger};
  f[1] = {"b", ftWideString};
  f[2] = {"c", ftDateTime};
  RecordsetXmlWriter w(f);
  w.BeginRow();
  w.AddInt(1);
  w.AddText("x");
  w.AddDate(EncodeDate(2020, 2, 29));
  w.EndRow();
  w.BeginRow();
  w.AddNull();
  // AddVariant converts to the column's type: the text given to the date column on the next line
  // reads back as a date and time.
  w.AddVariant(Variant("y"));
  w.AddVariant(Variant("2021-01-01 12:00:00"));
  // The row already has its three values, so a fourth is refused. The failed call must leave the
  // row as it was, because EndRow closes it next and the result is read back.
  EXPECT_THROW(w.AddInt(3), RecordsetError);
  w.EndRow();
  RecordsetPtr rs = ReadRecordsetXml(w.Finish());
  ASSERT_TRUE(rs);
  EXPECT_EQ(Rows(*rs), (std::vector<std::string>{"1|x|2020-02-29", "NULL|y|2021-01-01 12:00:00"}));
}

// Rows written in parts by writers of the same fields and joined in order make the very text one
// writer makes of them all: parts empty, one row, many rows past the buffer, a row left open.
TEST(RecordsetXmlWriter, RowsWrittenInPartsJoinIntoTheSameText) {
  const std::vector<RsField> f = {{"id", ftInteger}, {"name", ftWideString}, {"when", ftDateTime}};
  // Makes row i the same way whichever writer it goes to. Ids divisible by 7 get a Null name, the
  // others start with 0 to 49 '<' characters, each of which grows when escaped, so row lengths
  // vary widely.
  auto row = [](RecordsetXmlWriter& w, int i, bool close) {
    w.BeginRow();
    w.AddInt(i);
    if (i % 7 == 0) w.AddNull();
    else w.AddText(std::string(size_t(i % 50), '<') + "负责人" + std::to_string(i));
    w.AddText("2024-01-02T09:01:00");
    if (close) w.EndRow();
  };
  // Each split adds up to 3000 rows; a 0 is a part without rows, once even the first one.
  const std::vector<std::vector<int>> splits = {{3000}, {0, 3000}, {1, 0, 2999}, {1000, 1000, 1000}, {2999, 1}};
  RecordsetXmlWriter whole(f);
  for (int i = 0; i < 3000; ++i) row(whole, i, true);
  const std::string expected = whole.Finish();
  for (const std::vector<int>& sizes : splits) {
    RecordsetXmlWriter first(f);
    std::vector<std::unique_ptr<RecordsetXmlWriter>> parts;
    // Runs on across the parts, so that the rows keep the numbers they have in the single writer's
    // text.
    int i = 0;
    for (size_t k = 0; k < sizes.size(); ++k) {
      if (k > 0) parts.push_back(std::make_unique<RecordsetXmlWriter>(f));
      RecordsetXmlWriter& w = k == 0 ? first : *parts.back();
      // The last argument is false on a part's last row, where n + 1 equals the size, so EndRow is
      // not called for it. AppendRowsOf and Finish have to close such a row for the texts to
      // agree.
      for (int n = 0; n < sizes[k]; ++n, ++i) row(w, i, n + 1 < sizes[k]);  // each part's last row left open
    }
    // Appended in order of the parts, since the rows are taken over as they come and nothing sorts
    // them later.
    for (auto& p : parts) first.AppendRowsOf(*p);
    EXPECT_EQ(first.Finish(), expected) << sizes.size() << " parts";
  }
  RecordsetXmlWriter a(f), other({{"id", ftInteger}});
  EXPECT_THROW(a.AppendRowsOf(other), RecordsetError);
  RecordsetXmlWriter b(f);
  // Joining a writer without rows is allowed, yet it uses that writer up, as the next line shows.
  a.AppendRowsOf(b);
  EXPECT_THROW(a.AppendRowsOf(b), RecordsetError);  // spent
}

// Values of every length around the writer's buffering, with characters to escape at their ends,
// over enough rows that rows and values straddle the writer's flushes: all read back as written.
TEST(RecordsetXmlWriter, LongAndShortValuesAcrossManyRowsReadBackWhole) {
  std::vector<RsField> f(4);
  f[0] = {"id", ftInteger};
  f[1] = {"text", ftWideString};
  f[2] = {"bytes", ftVarBytes};
  f[3] = {"when", ftDateTime};
  // There are 13 lengths and 8 special characters below, and the two numbers share no factor, so
  // within 104 rows each length has met each character; 400 rows cover that more than three times.
  const size_t lengths[] = {0, 1, 5, 1364, 1365, 1366, 1367, 4093, 8184, 8185, 8192, 8193, 20000};
  RecordsetXmlWriter w(f);
  std::vector<std::string> texts, bytes;
  for (int row = 0; row < 400; ++row) {
    size_t n = lengths[static_cast<size_t>(row) % std::size(lengths)];
    // Even rows repeat the byte 0xe5, which is not valid UTF-8 on its own; such bytes must come
    // back unchanged too.
    std::string t(n, row % 2 ? 'x' : '\xe5');
    if (n) t.front() = "&<>'\"\x01\x1f\t"[row % 8];
    // Only from two characters on, because in a text of length 1 this would overwrite the
    // character just set at the front.
    if (n > 1) t.back() = "\"'><&\x1f\x01\n"[row % 8];
    std::string b(n / 3, '\x00');
    if (!b.empty()) b.back() = '\xff';
    texts.push_back(t);
    bytes.push_back(b);
    w.BeginRow();
    w.AddInt(row);
    w.AddText(t);
    // The raw bytes go in through AddText; the column's type makes the writer turn them into hex
    // and the reader turn them back.
    w.AddText(b);
    w.AddDate(EncodeDateTime(2024, 1, 1 + row % 28, 3, 4, 5));
    w.EndRow();
  }
  std::string xml = w.Finish();
  // Control characters must go out as references; row 5, for one, starts with \x01.
  EXPECT_NE(xml.find("text='&#x1;"), std::string::npos);
  EXPECT_NE(xml.find("&#x1f;"), std::string::npos);
  std::string err;
  RecordsetPtr rs = ReadRecordsetXml(xml, &err);
  ASSERT_TRUE(rs) << err;
  ASSERT_EQ(rs->RecordCount(), 400);
  int row = 0;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext(), ++row) {
    // Asserted, because the running row number indexes the texts and bytes kept above.
    ASSERT_EQ(rs->Value(0).ToInt64(), row);
    EXPECT_EQ(rs->Value(1).ToString(), texts[static_cast<size_t>(row)]) << "row " << row;
    EXPECT_EQ(rs->Value(2).ToString(), bytes[static_cast<size_t>(row)]) << "row " << row;
    EXPECT_EQ(rs->Value(3).ToDate(), EncodeDateTime(2024, 1, 1 + row % 28, 3, 4, 5)) << "row " << row;
  }
}

}  // namespace

namespace {

// The smallest document that loads: one text column named a. Both arguments are pasted in as they
// are, without escaping, so a test can place broken markup exactly where it wants it.
std::string Doc(const std::string& rows, const std::string& extraSchema = "") {
  return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
         " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
         "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
         "<s:AttributeType name='a' rs:number='1'><s:datatype dt:type='string'/></s:AttributeType>" +
         extraSchema + "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema><rs:data>" + rows + "</rs:data></xml>";
}

TEST(RecordsetXmlReader, WellFormednessOfTheDataSection) {
  struct Case {
    std::string rows;
    bool ok;
    const char* value;  // the first row's a, when ok
  };
  // In the first case the CR LF pair counts as one line end and so becomes one blank, not two. In
  // the CDATA case the row inside is mere text, which makes '3' the first row.
  const Case kCases[] = {
      {"<z:row a='x\ty\r\nz'/>", true, "x y z"},                      // attribute whitespace normalised
      {"<z:row a='x&#x9;y&#10;z&#x4E2D;'/>", true, "x\ty\nz中"},       // character references kept
      {"<z:row a=\"it's\"/>", true, "it's"},
      {"<!-- note --><z:row a='1'/><?pi x?>", true, "1"},
      {"text <![CDATA[<z:row a='2'/>]]><z:row a='3'></z:row>", true, "3"},
      {"<z:row a='1' b='2' a='3'/>", false, ""},                     // an attribute twice
      {"<z:row a='<'/>", false, ""},
      {"<z:row a='&bogus;'/>", false, ""},
      {"<z:row a='&#0;'/>", false, ""},
      {"<z:row a='&#xD800;'/>", false, ""},
      {"<z:row a='x'b='y'/>", false, ""},                             // no blank between attributes
      {"<z:row a=x/>", false, ""},
      {"<z:row a='x'>", false, ""},                                   // not closed
      {"<z:row a='x'></z:rows>", false, ""},
      {"<z:row a='x'/><!DOCTYPE y>", false, ""},
      {"<z:row a='x'/>&amp", false, ""},
  };
  for (const Case& c : kCases) {
    std::string err;
    RecordsetPtr rs = ReadRecordsetXml(Doc(c.rows), &err);
    // Compares both ways: a broken text that loads fails the test just as a good one that is
    // refused.
    EXPECT_EQ(bool(rs), c.ok) << c.rows << ": " << err;
    if (rs && c.ok) {
      EXPECT_EQ(rs->Value(0).ToString(), c.value) << c.rows;
    }
  }
  // After the root element nothing but blanks and comments may follow, as the third of these lines
  // shows.
  EXPECT_FALSE(ReadRecordsetXml(Doc("<z:row a='1'/>") + "<xml/>"));     // a second root
  EXPECT_FALSE(ReadRecordsetXml(Doc("<z:row a='1'/>") + "tail"));       // text after the root
  EXPECT_TRUE(ReadRecordsetXml(Doc("<z:row a='1'/>") + "\r\n<!-- ok -->\n"));
  EXPECT_FALSE(ReadRecordsetXml(Doc("", "<s:AttributeType name='a'/>")));  // a column declared twice
}

// A long answer's rows are read in parts: every row comes back in order, with Nulls and decoded
// references; whatever else stands among the rows, and any error, comes out as it would in a short
// text (the same cases as above, set between two long runs of rows).
TEST(RecordsetXmlReader, LongRunsOfRowsReadAsShortOnes) {
  constexpr int kRun = 30000;  // rows each side: about 1.6 MB in all
  const std::string intColumn = "<s:AttributeType name='b' rs:number='2'><s:datatype dt:type='int'/></s:AttributeType>";
  // Rows numbered from the given start. The value of a ends in an escaped '&', so each row needs
  // decoding, and numbers divisible by 7 leave b out, which must read as Null.
  auto run = [](int from) {
    std::string r;
    for (int i = from; i < from + kRun; ++i) {
      r += "\n\t<z:row a='v" + std::to_string(i) + "&#x26;'";
      r += i % 7 ? " b='" + std::to_string(i) + "'/>" : "/>";
    }
    return r;
  };
  // Checks count rows from where the cursor stands and leaves it on the row after them, so calls
  // can follow one another. An ASSERT in here ends the lambda only, and the test itself goes on.
  auto checkRun = [](Recordset& rs, int first, int count) {
    for (int i = first; i < first + count; ++i, rs.MoveNext()) {
      ASSERT_FALSE(rs.Eof()) << i;
      ASSERT_EQ(rs.Value(0).ToString(), "v" + std::to_string(i) + "&") << i;
      if (i % 7) {
        ASSERT_EQ(rs.Value(1).ToInt(), i) << i;
      } else {
        ASSERT_TRUE(rs.Value(1).IsNull()) << i;
      }
    }
  };
  {
    std::string err;
    RecordsetPtr rs = ReadRecordsetXml(Doc(run(0) + run(kRun), intColumn), &err);
    ASSERT_TRUE(rs) << err;
    ASSERT_EQ(rs->RecordCount(), 2 * kRun);
    rs->MoveFirst();
    checkRun(*rs, 0, 2 * kRun);
  }
  struct Case {
    std::string rows;
    bool ok;
    const char* value;  // a of the row between the runs, when ok
  };
  // In the forcenull case b also has the value 5; the forcenull list wins, and b must be Null.
  const Case kCases[] = {
      {"<z:row a='x\ty\r\nz'/>", true, "x y z"},
      {"<z:row a='x&#x9;y&#10;z&#x4E2D;'/>", true, "x\ty\nz中"},
      {"<!-- note --><z:row a='1'/><?pi x?>", true, "1"},
      {"text <![CDATA[<z:row a='2'/>]]><z:row a='3'></z:row>", true, "3"},
      {"<z:row a='1' rs:forcenull='b' b='5'/>", true, "1"},
      {"<z:row a='1' b='2' a='3'/>", false, ""},
      {"<z:row a='<'/>", false, ""},
      {"<z:row a='&bogus;'/>", false, ""},
      {"<z:row a='x'b='y'/>", false, ""},
      {"<z:row a='x'>", false, ""},
      {"<z:row a='x'/><!DOCTYPE y>", false, ""},
  };
  for (const Case& c : kCases) {
    std::string err;
    RecordsetPtr rs = ReadRecordsetXml(Doc(run(0) + c.rows + run(kRun), intColumn), &err);
    ASSERT_EQ(bool(rs), c.ok) << c.rows << ": " << err;
    if (!rs) continue;
    // 60001 rows: a row lost or read twice where two parts meet would show here first.
    ASSERT_EQ(rs->RecordCount(), 2 * kRun + 1) << c.rows;
    rs->MoveFirst();
    checkRun(*rs, 0, kRun);
    // checkRun has stopped on the row placed between the two runs.
    EXPECT_EQ(rs->Value(0).ToString(), c.value) << c.rows;
    if (c.rows.find("forcenull") != std::string::npos) {
      EXPECT_TRUE(rs->Value(1).IsNull());
    }
    rs->MoveNext();
    checkRun(*rs, kRun, kRun);
  }
  // An error far into the rows names its row, as in a short text.
  std::string err;
  EXPECT_FALSE(ReadRecordsetXml(Doc(run(0) + "<z:row a='x' b='q'/>" + run(kRun), intColumn), &err));
  // Rows are counted from 1 over the whole text, so after 30000 good ones the bad row is 30001,
  // even when its part started elsewhere. rfind with position 0 tests whether the message begins
  // with this text.
  EXPECT_EQ(err.rfind("row " + std::to_string(kRun + 1) + ": 'q' is not a valid", 0), 0u) << err;
}

// Truncated and damaged texts never crash: a cut document is refused, any damage is refused or
// loads into a consistent recordset.
TEST(RecordsetXmlReader, SurvivesTruncationAndRandomDamage) {
  SKIP_WITHOUT_SAMPLES();
  std::vector<std::string> docs;
  for (const char* f : {"02-tablegram-flat_Currency_states.xml", "09-tablegram-orders_lines_shape.xml",
                        "11-tablegram-flat_LongVarBinary_boundaries.xml", "12-tablegram-customers_orders_unicode_shape.xml"})
    docs.push_back(ReadFile(SampleDir() + f));
  for (const std::string& d : docs) {
    ASSERT_FALSE(d.empty());
    size_t end = d.rfind("</xml>");
    // n stays below the position of the closing tag, so no cut text can be complete.
    for (size_t n = 0; n < end; n += 7) EXPECT_FALSE(ReadRecordsetXml(d.substr(0, n))) << n;
  }
  // A xorshift generator with a fixed start, so the same damage comes up in each run and a failure
  // can be repeated. The start must not be 0, which the shifts would never leave.
  uint32_t seed = 2463534242u;
  auto rnd = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  // Mostly characters that mean something in markup, plus the first two bytes of a three-byte
  // UTF-8 character, which leave an incomplete sequence behind.
  const char kBytes[] = "<>/='\"&;#x: \n\ta0\xe4\xb8";
  for (int i = 0; i < 4000; ++i) {
    std::string d = docs[rnd() % docs.size()];
    for (int k = 0, n = 1 + rnd() % 4; k < n; ++k) {
      // Needs a text that is not empty: up to four edits remove at most 32 bytes, far less than a
      // whole document.
      size_t at = rnd() % d.size();
      switch (rnd() % 3) {
        // The size less one leaves out the literal's closing NUL, so no NUL is put in here; those
        // have their own test.
        case 0: d[at] = kBytes[rnd() % (sizeof kBytes - 1)]; break;
        case 1: d.erase(at, 1 + rnd() % 8); break;
        default: d.insert(at, 1, kBytes[rnd() % (sizeof kBytes - 1)]);
      }
    }
    // Either outcome is accepted, as some damage leaves a valid document. When one loads, reading
    // each value of each row shows that rows and fields fit together.
    RecordsetPtr rs = ReadRecordsetXml(d);
    if (rs)
      for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
        for (int f = 0; f < rs->FieldCount(); ++f) (void)rs->Value(f).IsNull();
  }
}

// A NUL byte is not XML: refused in a value and in a schema name (it used to load, and the writer
// then wrote a text that no reader takes back).
TEST(RecordsetXmlReader, RefusesNulCharacters) {
  using namespace std::string_literals;
  // The same document without a NUL loads, so the refusals below are due to the NUL.
  EXPECT_TRUE(ReadRecordsetXml(Doc("<z:row a='x'/>")));
  // The s suffix keeps the length of the literal. As a plain C string it would end at the NUL, and
  // the test would see just a cut-off row.
  EXPECT_FALSE(ReadRecordsetXml(Doc("<z:row a='x\0y'/>"s)));
  EXPECT_FALSE(ReadRecordsetXml(Doc("", "<s:AttributeType name='b' rs:name='B\0C' rs:number='2'/>"s)));
  EXPECT_FALSE(ReadRecordsetXml(Doc("<z:row a='x'/>") + "\0"s));
}

// Fields whose names are no XML names get stand-in names; one must never repeat the name of
// another field, or the written text does not read back.
TEST(RecordsetXmlWriter, StandInNamesNeverRepeatAnotherField) {
  auto field = [](const char* name) {
    RsField f;
    f.name = name;
    return f;
  };
  // "[bad" cannot be an XML name because of its bracket, so the writer has to make one up; c1,
  // c1_1 and c3 are valid names it might hit upon. A repeated name would declare a column twice,
  // which the reader refuses.
  RecordsetPtr rs = Recordset::Create({field("c1"), field("[bad"), field("c1_1"), field("row"), field("c3")});
  rs->AddRow({"a", "b", "c", "d", "e"});
  std::string err;
  RecordsetPtr back = ReadRecordsetXml(WriteRecordsetXml(*rs), &err);
  ASSERT_TRUE(back) << err;
  ASSERT_EQ(back->FieldCount(), 5);
  for (int i = 0; i < 5; ++i) {
    // The original names come back, "[bad" included, so the made-up name never reaches the loaded
    // fields.
    EXPECT_EQ(back->Fields()[i].name, rs->Fields()[i].name);
    EXPECT_EQ(back->Value(i), rs->Value(i));
  }
}

}  // namespace
