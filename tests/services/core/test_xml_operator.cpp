/*
 * Writes attributes through TXMLOperator, turns the document into text and parses that again, so
 * that escaping and the stored form of values are checked as well as the lookup. TDOMDocument is
 * checked separately for reading the root's attributes from a parameter text.
 */
#include <gtest/gtest.h>

#include "services/core/ADOData.h"
#include "services/core/XmlOperator.h"

namespace {

TEST(XMLOperator, SetsAndReadsRootAttributes) {
  TXMLOperator op("<param/>");
  // The empty path addresses the root element itself.
  op.SetElement("", {"FundID", "FZR", "Count", "When"},
                {Variant("1,2"), Variant("张三 & \"李四\" <x>"), Variant(3), Variant::FromDate(EncodeDate(2024, 5, 6))}, "", 0);
  std::string text = op.XmlText();
  EXPECT_EQ(text.find("<?xml"), std::string::npos);
  TXMLOperator back(text);
  EXPECT_EQ(back.GetElementAttr("", "FundID", 0), Variant("1,2"));
  EXPECT_EQ(back.GetElementAttr("", "FZR", 0).ToString(), "张三 & \"李四\" <x>");
  // Attributes come back as text whatever type was written: the integer 3 reads as "3" and the
  // date as "2024-05-06".
  EXPECT_EQ(back.GetElementAttr("", "Count", 0), Variant("3"));
  EXPECT_EQ(back.GetElementAttr("", "When", 0), Variant("2024-05-06"));
  EXPECT_TRUE(back.GetElementAttr("", "Missing", 0).IsNull());
  op.SetElement("", {"FundID"}, {Variant("9")});
  EXPECT_EQ(TXMLOperator(op.XmlText()).GetElementAttr("", "FundID"), Variant("9"));  // replaced, not doubled
}

TEST(XMLOperator, PathsBelowTheRoot) {
  TXMLOperator op("<Param><Item a='1'/><Item a='2'/></Param>");
  // The index counts same-named elements from 0, so 1 picks the second Item and 2 is past the end,
  // which gives Null.
  EXPECT_EQ(op.GetElementAttr("Item", "a", 1), Variant("2"));
  EXPECT_TRUE(op.GetElementAttr("Item", "a", 2).IsNull());
  // Neither Sub nor Leaf exists yet; SetElement creates the path.
  op.SetElement("Sub/Leaf", {"x"}, {Variant(1)});
  EXPECT_EQ(op.GetElementAttr("Sub/Leaf", "x"), Variant("1"));
  EXPECT_THROW(op.SetElement("", {"a", "b"}, {Variant(1)}), XmlOperatorError);
}

TEST(XMLOperator, RefusesTextThatIsNoDocument) {
  // The last text is refused for its DOCTYPE with an entity declaration.
  for (const char* bad : {"", "<a", "text", "<a></b>", "<!DOCTYPE a [<!ENTITY x 'y'>]><a/>"})
    EXPECT_THROW(TXMLOperator{bad}, XmlOperatorError) << bad;
}

TEST(DOMDocument, RootAttributesOfAParameterText) {
  TDOMDocument doc;
  ASSERT_TRUE(doc.LoadXML("<Param FundID=\"1,3\" FundName=\"华夏基金\"/>"));
  EXPECT_EQ(doc.RootAttribute("FundName"), "华夏基金");
  EXPECT_EQ(doc.RootAttribute("FundID"), "1,3");
  EXPECT_EQ(doc.RootAttribute("Other"), "");
  EXPECT_EQ(doc.RootAttributes().size(), 2u);
  EXPECT_FALSE(doc.LoadXML("<Param FundID="));
  // A failed load also drops the attributes of the document loaded before.
  EXPECT_EQ(doc.RootAttribute("FundID"), "");
  EXPECT_FALSE(doc.LoadXML(""));
}

TEST(GetVarValue, GivesTheValue) {
  EXPECT_EQ(GetVarValue(std::string("l_ztbh")), Variant("l_ztbh"));
  EXPECT_EQ(GetVarValue(5), Variant(5));
}

}  // namespace
