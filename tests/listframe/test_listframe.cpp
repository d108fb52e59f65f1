// The list frame on the offscreen platform, over an ADO dataset read from recordset XML and over a
// plain memory dataset: column specifications, the reload's row positioning, the record actions,
// tick-box selection by real mouse clicks, verification, what the grid paints, title sorting and
// the column menu.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "listframe/Base_ListFrame.h"
#include "module/qvPubUtils.h"
#include "platform/data/DataSet.h"
#include "platform/data/RecordsetXml.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Color.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopupMenu.h"
#include "services/VariantList.h"

namespace {

// One record of the pretend server's answer. ztbh and fzr together form the record key, and state
// is a code from 0 to 5 that indexes the verification captions.
struct Row {
  int ztbh;
  std::string fzr;
  std::string name;
  int state;
};

std::vector<Row> DefaultRows() {
  std::vector<Row> rows;
  const char* names[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛"};
  // Row i gets key i, so until something sorts or removes rows a key's number equals its record
  // number, and the tests lean on that. The states run 1, 2, 3, 4, 5, 0, 1, 2, so every caption
  // turns up at least once.
  for (int i = 1; i <= 8; ++i) rows.push_back({i, "u" + std::to_string(i), std::string("账套") + names[i - 1], i % 6});
  return rows;
}

// The answer of a list call as the server writes it: the recordset XML format.
std::string RowsXml(const std::vector<Row>& rows) {
  std::string x =
      "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
      " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
      "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>\n"
      "<s:AttributeType name='L_ZTBH' rs:number='1'><s:datatype dt:type='int' dt:maxLength='4'/></s:AttributeType>\n"
      "<s:AttributeType name='VC_FZR' rs:number='2'><s:datatype dt:type='string' dt:maxLength='20'/></s:AttributeType>\n"
      "<s:AttributeType name='VC_NAME' rs:number='3'><s:datatype dt:type='string' dt:maxLength='40'/></s:AttributeType>\n"
      "<s:AttributeType name='state' rs:number='4'><s:datatype dt:type='int' dt:maxLength='4'/></s:AttributeType>\n"
      "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema>\n<rs:data>\n";
  // Rows are written in vector order, so record n is rows[n - 1] as long as no sort is set. Values
  // go into the quoted attributes as they are, so test data keeps to plain text.
  for (const Row& r : rows)
    x += "<z:row L_ZTBH='" + std::to_string(r.ztbh) + "' VC_FZR='" + r.fzr + "' VC_NAME='" + r.name + "' state='" +
         std::to_string(r.state) + "'/>\n";
  x += "</rs:data></xml>\n";
  return x;
}

// The parts must stand in the order of the look field "L_ZTBH;VC_FZR" set by TestFrame: k[0] is
// then the number and k[1] the person, which the handlers in the tests count on.
Variant Key(int ztbh, const std::string& fzr) { return Variant(std::vector<Variant>{Variant(ztbh), Variant(fzr)}); }

// The host's colours: ordinary, alternate, selected rows, state font.
TGlobalMemoryVariant HostBlock() {
  // The braces zero the members not set here. The three background colours differ from one
  // another, so one pixel is enough to tell which rule coloured a row.
  TGlobalMemoryVariant b{};
  b.GridRowColor = 0x00FFFFFF;
  b.GridAltRowColor = 0x00D0F0D0;
  b.GridSelectedColor = 0x00FFC080;
  b.GridStateFontColor = 0x000000C0;
  return b;
}
// Make() points the global GlobalMemoryVariant at this block. It lives for the whole program, so
// the pointer stays good across tests, and the paint tests read the expected colours from it.
TGlobalMemoryVariant gBlock = HostBlock();

// A list as a subclass would make it: data columns, a two-field key and a reload handler.
class TestFrame : public TBaseListFrame {
 public:
  // The flag picks which of the two member datasets DoRefresh fills. No data is loaded here:
  // dsData has no dataset until a test calls RefreshList().
  explicit TestFrame(bool memory) : memory_(memory) {
    for (auto [field, spec] : {std::pair{"L_ZTBH", "width=60;title=编号;align=left"},
                               std::pair{"VC_FZR", "width=80;title=负责人;align=left"},
                               std::pair{"VC_NAME", "width=120;title=名称;align=left"}})
      ApplyColumnSpec(FindColumn(field, true), QString::fromUtf8(spec));
    SetLookField("L_ZTBH;VC_FZR");
    OnRefresh = {this, &TestFrame::DoRefresh};
    rows = DefaultRows();
    resize(700, 420);
  }

  std::vector<Row> rows;
  // Counts handler calls, including those that end in an exception, since DoRefresh raises it
  // before it can throw.
  int refreshes = 0;
  bool failRefresh = false;
  TADODataSet ado;
  // The fields have the same names and order as the recordset XML from RowsXml(), so one test body
  // can run over either dataset.
  TMemDataSet mem{{{"L_ZTBH", ftInteger}, {"VC_FZR", ftWideString}, {"VC_NAME", ftWideString}, {"state", ftInteger}}};

  TDataSet* Data() { return dsData->DataSet(); }

 private:
  // Hands the frame a dataset through the reference. It is the same object at each reload with its
  // contents replaced, so whatever should outlive a reload, such as position, sort or ticks, has
  // to be restored by the frame.
  void DoRefresh(TDataSet*& ds) {
    ++refreshes;
    if (failRefresh) throw std::runtime_error("the list call failed");
    if (memory_) {
      // The rows are appended one by one, so the old ones must go first or each reload would add
      // another set. First() then hands the dataset over at its first record.
      mem.EmptyDataSet();
      for (const Row& r : rows) mem.AppendRecord({Variant(r.ztbh), Variant(r.fzr), Variant(r.name), Variant(r.state)});
      mem.First();
      ds = &mem;
    } else {
      std::string err;
      RecordsetPtr rs = ReadRecordsetXml(RowsXml(rows), &err);
      // A parse failure becomes an exception carrying the reader's message, so broken test XML
      // shows up as itself and not as an empty list.
      if (!rs) throw std::runtime_error(err);
      ado.SetRecordset(rs);
      ds = &ado;
    }
  }
  bool memory_;
};

// Record numbers of the ticked rows, in list order ("3,4,5").
std::string Ticks(TBaseListFrame& f) {
  std::string s;
  // "off" means there is no tick list at all, which differs from an empty string, where the list
  // exists but holds nothing.
  if (!f.SelectedList) return "off";
  for (int i = 0; i < f.SelectedList->Count(); ++i) {
    if (i) s += ',';
    // What is printed is the first key field. It equals the record number only while the rows
    // stand in their original order; after a descending sort the row shown first prints as 8.
    s += f.SelectedList->Get(i)[0].ToString();
  }
  return s;
}

// Base fixture: it owns the frame under test and turns record and column numbers into real mouse
// events on the grid. Make() must run before any other helper, since they all go through f.
struct ListFrameTest : ::testing::Test {
  std::unique_ptr<TestFrame> f;
  void Make(bool memory = false) {
    // Set before the frame is built, so the colours are in place from the frame's construction on.
    GlobalMemoryVariant = &gBlock;
    f = std::make_unique<TestFrame>(memory);
    f->show();
    // Clicks and CellRect need a window that is really laid out on screen. A failed ASSERT in a
    // helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  }
  // The frame goes here, after the test body's locals are already gone. Tests that have reset f
  // themselves leave a null pointer, on which this does nothing.
  void TearDown() override { f.reset(); }
  TDBGridEh* G() { return f->DBGridEh1; }
  // Gives -1 when the column doesn't exist. The tick, serial-number and state columns are inserted
  // in front of the data columns, so an index must be fetched again after one of them is switched
  // on or off.
  int Col(const char* field) {
    TColumnEh* c = f->FindColumn(field, false);
    return c ? c->Index() : -1;
  }
  // A real mouse click on a data cell (record number, column index) or, with row 0, on a title.
  void Click(int recNo, int col, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
    // Pending layout and paint work runs first, so the rectangle below is the one the user would
    // see.
    QApplication::processEvents();
    // CellRect counts the indicator as a grid column when it is shown, so the column index is
    // shifted by IndicatorOffset(). Rows need no shift: 0 is the title and record n is grid row n.
    QRect r = G()->CellRect(col + G()->IndicatorOffset(), recNo);
    ASSERT_FALSE(r.isEmpty()) << "cell " << col << "," << recNo << " is not on screen";
    QPoint gp = r.center();
    // The event goes to the child widget that really covers the point, with the position converted
    // to its coordinates, as a user's click would arrive.
    QWidget* w = G()->childAt(gp);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, b, m, w->mapFrom(G(), gp));
    QApplication::processEvents();
  }
  void ClickIndicator(int recNo) {
    QApplication::processEvents();
    // Column 0 without an offset is the indicator itself, so this works only while the grid still
    // shows its indicator.
    QPoint gp = G()->CellRect(0, recNo).center();
    QWidget* w = G()->childAt(gp);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(G(), gp));
  }
  // Unlike Click(), this takes raw grid coordinates: callers add 1 to a column index to step over
  // the indicator, and pass column 0 to hit the indicator.
  void DoubleClick(int acol, int arow) {
    QApplication::processEvents();
    QPoint gp = G()->CellRect(acol, arow).center();
    QWidget* w = G()->childAt(gp);
    ASSERT_NE(w, nullptr);
    // The synthetic event doesn't move the pointer. Placing the cursor on the same cell makes code
    // that asks for the global cursor position agree with the event.
    QCursor::setPos(G()->mapToGlobal(gp));
    QTest::mouseDClick(w, Qt::LeftButton, {}, w->mapFrom(G(), gp));
    QApplication::processEvents();
  }
};

// ---- column specifications ----

struct SpecCase {
  const char* spec;
  int width;
  const char* title;
  TAlignment align;
  bool wordWrap;
  bool checkboxes;
  int index;  // position of the column afterwards (it starts at 1 of 3)
};

// The column starts as: width 64, title "T", left aligned, no wrap, no check boxes, position 1.
const SpecCase kSpecCases[] = {
    {"width=120;title=负责人;align=left", 120, "负责人", taLeftJustify, false, false, 1},  // lower case works
    {"WIDTH=120;TITLE=负责人;ALIGN=LEFT", 120, "负责人", taLeftJustify, false, false, 1},
    {"Title=Name", 64, "NAME", taLeftJustify, false, false, 1},                  // values upper-cased too
    {"Title=Ab Cd;Width=50", 50, "AB", taLeftJustify, false, false, 1},          // a blank ends the item
    {"Width =50;Title=X", 64, "X", taLeftJustify, false, false, 1},              // blank before "=": no key
    {"Width= 50", 64, "T", taLeftJustify, false, false, 1},                      // the blank ends "Width=" (empty)
    {"Width=40,Title=A", 40, "A", taLeftJustify, false, false, 1},               // no ";": split at ","
    {"Width=40;Title=A,B", 40, "A,B", taLeftJustify, false, false, 1},           // ";" wins, "," stays
    {"\"Title=A B\";Width=41", 41, "A B", taLeftJustify, false, false, 1},       // quoted item keeps blanks
    {"Align=LeftRight", 64, "T", taLeftJustify, false, false, 1},                // LEFT before RIGHT
    {"Alignment=right", 64, "T", taRightJustify, false, false, 1},
    {"Align=center", 64, "T", taCenter, false, false, 1},
    {"Align=middle", 64, "T", taLeftJustify, false, false, 1},                   // unknown value: unchanged
    {"Width=30;Width=70", 70, "T", taLeftJustify, false, false, 1},              // a later item wins
    {"Width=abc", 64, "T", taLeftJustify, false, false, 1},                      // unreadable: unchanged
    {"WordWrap=true;Checkbox=1", 64, "T", taLeftJustify, true, true, 1},
    {"WordWrap=yes;Checkboxs=TRUE", 64, "T", taLeftJustify, false, true, 1},     // "YES" is no Boolean
    {"Checkbox=0", 64, "T", taLeftJustify, false, false, 1},
    {"Index=0", 64, "T", taLeftJustify, false, false, 0},
    {"Index=2", 64, "T", taLeftJustify, false, false, 2},
    {"Index=3", 64, "T", taLeftJustify, false, false, 1},                        // = count: stays
    {"Index=-1", 64, "T", taLeftJustify, false, false, 1},
    {"Index=x", 64, "T", taLeftJustify, false, false, 1},
    {"Height=10;Title=", 64, "T", taLeftJustify, false, false, 1},               // unknown key, empty value
    {"", 64, "T", taLeftJustify, false, false, 1},
};

TEST_F(ListFrameTest, ColumnSpecificationCases) {
  Make();
  for (const SpecCase& c : kSpecCases) {
    // Each case starts from three new columns, with B in the middle at index 1. That leaves room
    // to move either way and keeps one case's wrap or check-box setting out of the next.
    G()->Columns()->Clear();
    TColumnEh* a = f->FindColumn("A", true);
    TColumnEh* col = f->FindColumn("B", true);
    f->FindColumn("C", true);
    (void)a;
    // These are the starting values listed above the table; a case that expects 64, "T" or left
    // alignment is showing that its item was ignored.
    col->SetWidth(64);
    col->Title()->SetCaption("T");
    col->SetAlignment(taLeftJustify);
    f->ApplyColumnSpec(col, QString::fromUtf8(c.spec));
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(col->Width(), c.width);
    EXPECT_EQ(col->Title()->Caption(), QString::fromUtf8(c.title));
    EXPECT_EQ(col->Alignment(), c.align);
    EXPECT_EQ(col->WordWrap(), c.wordWrap);
    EXPECT_EQ(col->Checkboxes(), c.checkboxes);
    EXPECT_EQ(col->Index(), c.index);
  }
  f->ApplyColumnSpec(nullptr, "Width=1");  // no column: nothing happens
}

TEST_F(ListFrameTest, FindColumnIgnoresCaseAndCreatesOnlyWhenAsked) {
  Make();
  int n = G()->Columns()->Count();
  // The lower-case name must give the very column object that the constructor made second, not a
  // copy or a new column.
  EXPECT_EQ(f->FindColumn("vc_fzr", false), G()->Columns()->Items(1));
  EXPECT_EQ(f->FindColumn("NOPE", false), nullptr);
  EXPECT_EQ(G()->Columns()->Count(), n);
  TColumnEh* c = f->FindColumn("NEW", true);
  EXPECT_EQ(G()->Columns()->Count(), n + 1);
  // A created column goes to the end: with n columns before, its zero-based index is n.
  EXPECT_EQ(c->Index(), n);
  EXPECT_EQ(c->Title()->Alignment(), taCenter);
}

struct LookCase {
  const char* value;
  const char* look;
  std::vector<std::string> keys;
};

TEST_F(ListFrameTest, LookFieldSetterCases) {
  Make();
  const LookCase cases[] = {
      {"L_ZTBH,VC_FZR", "L_ZTBH;VC_FZR", {"L_ZTBH", "VC_FZR"}},
      {"L_ZTBH|VC_FZR", "L_ZTBH;VC_FZR", {"L_ZTBH", "VC_FZR"}},
      {"  ;A;B;  ", "A;B", {"A", "B"}},
      {"A ; B", "A ; B", {"A", "B"}},  // blanks by a separator stay in LookField, end the names
      {"ID", "ID", {"ID"}},
  };
  for (const LookCase& c : cases) {
    f->SetLookField(c.value);
    SCOPED_TRACE(c.value);
    EXPECT_EQ(f->LookField(), QString(c.look));
    std::vector<std::string> got;
    // Empty entries of the key list are left out of the comparison, so a case fixes only the real
    // names and their order.
    for (int i = 0; i < f->KeyFieldList->Count(); ++i)
      if (!(*f->KeyFieldList)[i].empty()) got.push_back((*f->KeyFieldList)[i]);
    EXPECT_EQ(got, c.keys);
  }
  f->SetLookField("   ");  // empty after trimming: the key list is left as it was
  EXPECT_EQ(f->LookField(), QString());
  // The one entry left is "ID" from the last case, which shows that a blank value clears LookField
  // but doesn't touch the list.
  EXPECT_EQ(f->KeyFieldList->Count(), 1);
}

// ---- components ----

TEST_F(ListFrameTest, LayoutComponentsAndInitialStates) {
  Make();
  for (const char* name : {"DBGridEh1", "PopupMenu1", "ActionList1", "ImageList", "acAdd", "acFind", "NacOpen",
                           "Nac_SepCheck", "NacFind"})
    EXPECT_NE(f->FindComponent(name), nullptr) << name;
  std::vector<std::string> menu;
  for (int i = 0; i < f->PopupMenu1->Items()->Count(); ++i) {
    TMenuItem* m = f->PopupMenu1->Items()->Items(i);
    // Each item is written as name=caption, with a mark if it is hidden, so a single comparison
    // covers order, texts and visibility together.
    menu.push_back(m->objectName().toStdString() + "=" + m->Caption().toStdString() + (m->Visible() ? "" : "(hidden)"));
  }
  EXPECT_EQ(menu, (std::vector<std::string>{"NacOpen=查看(hidden)", "NacVerify=复核(hidden)", "Nac_Sep1=-(hidden)",
                                            "NacAdd=新建", "NacEdit=编辑", "NacDel=删除", "NacUndo=撤回(hidden)",
                                            "Nac_SepCheck=-", "NacUnVerify=取消复核(hidden)", "Nac_Sep2=-",
                                            "NacRefresh=刷新", "NacFind=查找"}));
  EXPECT_TRUE(f->NacOpen->Default());
  EXPECT_EQ(f->NacEdit->ShortCut(), VK_F2);
  EXPECT_EQ(f->acFind->ShortCut(), 16454);
  EXPECT_EQ(f->acAdd->ShortCut(), 45);
  EXPECT_EQ(f->acRefresh->Hint(), QString("刷新"));
  EXPECT_EQ(f->acUnVerify->ImageIndex(), 2);
  EXPECT_FALSE(f->acVerify->Enabled());
  EXPECT_EQ(f->ImageList->Count(), 31);
  EXPECT_EQ(f->ImageList->Width(), 36);
  EXPECT_FALSE(f->MultiSelect());
  EXPECT_EQ(f->VerifyModes(), TVerifyModes{vmUnVerify});
  EXPECT_EQ(f->SelectAnchor, -1);
  EXPECT_EQ(f->property("LookField").toString(), QString("L_ZTBH;VC_FZR"));
  EXPECT_TRUE(f->property("FindEnabled").toBool());
}

// ---- reload ----

class ListFrameReloadTest : public ListFrameTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ListFrameReloadTest, RowPositioningAfterReloads) {
  Make(GetParam());
  // With no former row to return to, the first load stands on record 1. The parameter runs the
  // whole sequence once over ADO and once over the memory dataset.
  f->RefreshList();
  ASSERT_TRUE(f->Data()->Active());
  EXPECT_EQ(f->Data()->RecNo(), 1);
  f->Data()->SetRecNo(4);
  f->RefreshList();  // the former row, by its key
  EXPECT_EQ(f->Data()->RecNo(), 4);
  f->RefreshList(Key(6, "U6"));  // text compared without regard to case
  EXPECT_EQ(f->Data()->RecNo(), 6);

  // The key is gone: the former record number, limited to the new count.
  f->Data()->SetRecNo(8);
  // Removes key 8 while the cursor is on record 8. The search for that key then fails, and the
  // former number 8 is cut to the new count of 7.
  f->rows.pop_back();
  f->RefreshList(Key(8, "u8"));
  EXPECT_EQ(f->Data()->RecordCount(), 7);
  EXPECT_EQ(f->Data()->RecNo(), 7);
  // A Null key takes the current row's.
  f->Data()->SetRecNo(2);
  f->RefreshList(Variant::Null());
  EXPECT_EQ(f->Data()->RecNo(), 2);
  // Each RefreshList call above ran the handler exactly once: the first load, the plain reload,
  // the two with a key and the one with Null.
  EXPECT_EQ(f->refreshes, 5);
}

TEST_P(ListFrameReloadTest, FirstReloadTakesFirstFieldAsLookField) {
  Make(GetParam());
  // With no look field set, the first load takes one from the dataset. The key then has a single
  // field, so the node ID is the bare value 1 and not an array.
  f->SetLookField("");
  f->RefreshList();
  EXPECT_EQ(f->LookField(), QString("L_ZTBH"));
  EXPECT_EQ(f->GetCurrentNodeID(), Variant(1));
}

TEST_P(ListFrameReloadTest, FailingHandlerStillRestoresCursorAndControls) {
  Make(GetParam());
  f->RefreshList();
  TDataSet* ds = f->Data();
  Application()->SetCursor(crDefault);
  f->failRefresh = true;
  // The exception must reach the caller, but only after the frame has undone its own preparations;
  // the checks that follow look at the cursor and at the dataset's disabled controls.
  EXPECT_THROW(f->RefreshList(), std::runtime_error);
  EXPECT_EQ(Application()->Cursor(), crDefault);
  EXPECT_FALSE(ds->ControlsDisabled());
  // Without a handler nothing happens at all.
  f->OnRefresh.Clear();
  // With the handler cleared, the earlier dataset must still be attached afterwards.
  f->RefreshList();
  EXPECT_EQ(f->dsData->DataSet(), ds);
}

INSTANTIATE_TEST_SUITE_P(Datasets, ListFrameReloadTest, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "Memory" : "ADO"; });

TEST_F(ListFrameTest, HourglassDuringReload) {
  Make();
  std::vector<int> seen;
  // Replaces the frame's usual handler so that the cursor can be read in the middle of the reload,
  // the only time the hourglass is expected.
  f->OnRefresh = TRefreshEvent(f.get(), std::function<void(TDataSet*&)>([&](TDataSet*& ds) {
                                 seen.push_back(Application()->Cursor());
                                 ds = &f->ado;
                                 f->ado.SetRecordset(ReadRecordsetXml(RowsXml(f->rows)));
                               }));
  // An arrow, not the default cursor, so that putting back the former cursor can be told apart
  // from merely resetting it. The last line restores the default because Application() is shared
  // with the other tests.
  Application()->SetCursor(crArrow);
  f->RefreshList();
  EXPECT_EQ(seen, std::vector<int>{crHourGlass});
  EXPECT_EQ(Application()->Cursor(), crArrow);
  Application()->SetCursor(crDefault);
}

TEST_F(ListFrameTest, SortTextCarriedOverByReload) {
  Make();
  f->SetSortEnabled(true);
  f->RefreshList();
  // The first call on a column sorts ascending, the second on the same column flips it to
  // descending.
  f->SortByColumn(G(), "VC_NAME");
  f->SortByColumn(G(), "VC_NAME");  // descending
  EXPECT_EQ(f->ado.Sort(), "VC_NAME DESC");
  f->RefreshList();
  EXPECT_EQ(f->ado.Sort(), "VC_NAME DESC");
  EXPECT_EQ(G()->Columns()->Items(Col("VC_NAME"))->Title()->SortMarker(), smDownEh);
  // Without sorting the reload does not carry it.
  f->SetSortEnabled(false);
  f->RefreshList();
  EXPECT_EQ(f->ado.Sort(), "");
}

TEST_F(ListFrameTest, KeysFromRecordsetForWideDecimalsAndHiddenColumns) {
  Make();
  // Three fields matter here: a decimal with six places, a text, and an ID marked hidden in the
  // schema. The first tests that a key value comes through unchanged, the last that hidden key
  // fields are noticed.
  const char* xml =
      "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
      " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'>"
      "<s:ElementType name='row' content='eltOnly'>"
      "<s:AttributeType name='N_KEY' rs:number='1'><s:datatype dt:type='number' rs:dbtype='numeric' rs:precision='18'"
      " rs:scale='6'/></s:AttributeType>"
      "<s:AttributeType name='VC_X' rs:number='2'><s:datatype dt:type='string' dt:maxLength='10'/></s:AttributeType>"
      "<s:AttributeType name='ID' rs:number='3' rs:hidden='true'><s:datatype dt:type='int'/></s:AttributeType>"
      "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema><rs:data>"
      "<z:row N_KEY='1.123456' VC_X='a' ID='7'/><z:row N_KEY='2.5' VC_X='b' ID='8'/></rs:data></xml>";
  TADODataSet ds;
  ds.SetRecordset(ReadRecordsetXml(xml));
  ASSERT_TRUE(ds.Active());
  f->SetLookField("VC_X");
  // The answer depends on the key fields: a visible one gives false, and adding the hidden ID
  // turns it to true.
  EXPECT_FALSE(f->CheckKeyFromRecordset(&ds));
  const TFieldDef* id = ds.FindFieldDef("ID");
  ASSERT_NE(id, nullptr);
  EXPECT_TRUE(id->Hidden);
  f->SetLookField("VC_X;ID");
  EXPECT_TRUE(f->CheckKeyFromRecordset(&ds));
  f->SetLookField("NOPE");
  // An unknown key field is an error for a recordset-backed dataset. The memory dataset on the
  // next line gives a plain false with the same unknown name still set.
  EXPECT_THROW(f->CheckKeyFromRecordset(&ds), DataSetError);
  EXPECT_FALSE(f->CheckKeyFromRecordset(&f->mem));
  // The key read through a clone at the dataset's position equals the dataset's own.
  f->OnRefresh = TRefreshEvent(f.get(), std::function<void(TDataSet*&)>([&](TDataSet*& d) { d = &ds; }));
  f->SetLookField("N_KEY;VC_X");
  f->RefreshList();
  // Off the first record on purpose: a clone that ignored the dataset's position would return the
  // key of row 1, with "a" where "b" is expected.
  ds.SetRecNo(2);
  f->KeyFromRecordset = true;
  Variant viaClone = f->GetCurrentNodeID();
  f->KeyFromRecordset = false;
  EXPECT_EQ(viaClone, f->GetCurrentNodeID());
  EXPECT_EQ(viaClone[1], Variant("b"));
  // ds is a local and dies with the test body, while the frame lives until TearDown(), so the
  // frame must let go of it first.
  f->dsData->SetDataSet(nullptr);
}

// ---- record actions ----

TEST_F(ListFrameTest, ExecuteRulesAndReloads) {
  Make();
  std::vector<std::string> log;
  // Makes a handler that logs its label and the first key field, then returns true, which the
  // frame takes as a change and answers with a reload.
  auto rec = [&](const char* what) {
    return TEditNodeEvent(f.get(), std::function<bool(const Variant&)>([&log, what](const Variant& k) {
                            log.push_back(std::string(what) + " " + (k.IsNull() ? "Null" : k[0].ToString()));
                            return true;
                          }));
  };
  f->OnEditNode = rec("edit");
  f->OnDelNode = rec("del");
  f->OnVerifyNode = rec("verify");
  // The view handler goes through a setter, unlike the others, because assigning it also shows the
  // view action and its separator.
  f->SetOnOpenNode(rec("open"));
  EXPECT_TRUE(f->acOpen->Visible());
  EXPECT_TRUE(f->Nac_Sep1->Visible());
  f->OnAddNode = TAddNodeEvent(f.get(), std::function<bool(Variant&)>([&](Variant& k) {
                                 log.push_back("add");
                                 // Writing the new record's key into k tells the frame where to
                                 // stand after the reload. Row 5 already exists in the test data,
                                 // so it can be found.
                                 k = Key(5, "u5");
                                 return true;
                               }));
  f->RefreshList();
  f->Data()->SetRecNo(3);
  f->acEdit->Execute();
  f->acOpen->Execute();
  f->acAdd->Execute();
  EXPECT_EQ(f->Data()->RecNo(), 5);  // moved to the key the handler wrote
  f->acDel->Execute();
  f->acVerify->Execute();  // disabled as laid out: nothing runs
  // Calling the method directly skips the disabled state that stopped the line above. The log
  // therefore holds one verify entry, for row 5, on which the add had left the cursor.
  f->acVerifyExecute(f->acVerify);
  EXPECT_EQ(log, (std::vector<std::string>{"edit 3", "open 3", "add", "del 5", "verify 5"}));

  // With ticks on and nothing ticked: view and edit act on the current row when run directly,
  // but their update keeps them disabled; delete and verify do nothing.
  log.clear();
  f->SetMultiSelect(true);
  // Switching multi-selection on ticks the current row, so the list has to be emptied to get the
  // case of no ticks.
  f->SelectedList->Clear();
  f->acEditExecute(nullptr);
  f->acOpenExecute(nullptr);
  f->acDelExecute(nullptr);
  f->acVerifyExecute(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"edit 5", "open 5"}));
  Application()->UpdateActions();
  EXPECT_FALSE(f->acEdit->Enabled());
  EXPECT_FALSE(f->acOpen->Enabled());
  // The tick is on row 2 while row 5 is current, so the delete that follows shows that ticked rows
  // go before the current one.
  f->SelectedList->Add(Key(2, "u2"));
  Application()->UpdateActions();
  EXPECT_TRUE(f->acEdit->Enabled());
  log.clear();
  f->acDelExecute(nullptr);  // the first ticked row
  EXPECT_EQ(log, (std::vector<std::string>{"del 2"}));
}

TEST_F(ListFrameTest, UpdateRulesAndFindEnabled) {
  Make();
  Application()->UpdateActions();
  EXPECT_FALSE(f->acDel->Enabled());  // no dataset yet
  EXPECT_FALSE(f->acFind->Enabled());
  f->RefreshList();
  Application()->UpdateActions();
  EXPECT_TRUE(f->acDel->Enabled());
  EXPECT_TRUE(f->acFind->Enabled());
  f->SetFindEnabled(false);
  EXPECT_FALSE(f->FindEnabled());
  // Switching find off takes effect at once, with no update pass in between; after switching it on
  // again the action is checked once UpdateActions() has run.
  EXPECT_FALSE(f->acFind->Enabled());
  f->SetFindEnabled(true);
  EXPECT_TRUE(f->FindEnabled());
  Application()->UpdateActions();
  EXPECT_TRUE(f->acFind->Enabled());
  // An empty dataset disables the actions that need a row, while adding one must remain possible.
  f->rows.clear();
  f->RefreshList();
  Application()->UpdateActions();
  EXPECT_FALSE(f->acDel->Enabled());
  EXPECT_TRUE(f->acAdd->Enabled());
}

TEST_F(ListFrameTest, DoubleClickRunsTheDefaultItemOnRowsOnly) {
  Make();
  int opened = 0;
  f->SetOnOpenNode(TEditNodeEvent(f.get(), std::function<bool(const Variant&)>([&](const Variant&) {
                                    ++opened;
                                    return true;
                                  })));
  f->RefreshList();
  // The 1 steps over the indicator column, since DoubleClick() takes raw grid coordinates. Row 0
  // is the title, where the default item must not run.
  DoubleClick(1 + Col("VC_NAME"), 0);  // title row
  EXPECT_EQ(opened, 0);
  DoubleClick(1 + Col("VC_NAME"), 3);
  EXPECT_EQ(opened, 1);
  DoubleClick(0, 2);  // indicator of a data row
  EXPECT_EQ(opened, 2);
}

TEST_F(ListFrameTest, AddWithoutKeyStaysAndEditAsDefaultItem) {
  Make();
  std::vector<std::string> log;
  // Returns true without writing a key. The frame must still reload, and then falls back to the
  // key of the row that was current, number 4.
  f->OnAddNode = TAddNodeEvent(f.get(), std::function<bool(Variant&)>([&](Variant&) { return true; }));
  f->OnEditNode = TEditNodeEvent(f.get(), std::function<bool(const Variant& k)>([&](const Variant& k) {
                                   log.push_back("edit " + k[0].ToString());
                                   return false;  // nothing changed: no reload
                                 }));
  f->RefreshList();
  f->Data()->SetRecNo(4);
  int before = f->refreshes;
  f->acAdd->Execute();
  EXPECT_EQ(f->refreshes, before + 1);
  EXPECT_EQ(f->Data()->RecNo(), 4);  // the former row, by its key
  // With the edit item as the default one, a double click edits.
  f->NacOpen->SetDefault(false);
  // A double click runs whichever item is the default. This one reports no change, so the refresh
  // count stays where the add had left it.
  f->NacEdit->SetDefault(true);
  DoubleClick(1 + Col("VC_NAME"), 2);
  EXPECT_EQ(log, std::vector<std::string>{"edit 2"});
  EXPECT_EQ(f->refreshes, before + 1);
}

TEST_F(ListFrameTest, CtrlCCopiesTheCellDisplayText) {
  Make();
  TColumnEh* c = f->FindColumn("L_ZTBH", false);
  // The key list and pick list pair up by position: stored value 2 is shown as 二号. The copy must
  // hold that shown text, not the 2.
  c->KeyList().SetCommaText("1,2,3");
  c->PickList().SetCommaText("一号,二号,三号");
  f->RefreshList();
  f->Data()->SetRecNo(2);
  G()->SetSelectedIndex(Col("L_ZTBH"));
  G()->setFocus();
  // Emptied first so that text left by something else can't satisfy the check.
  Clipboard()->SetAsText("");
  int keys = 0;
  // The frame's own handler is kept and called from the wrapper. The wrapper looks at k after that
  // call, so keys is raised only if the frame left the key code as it was.
  TDBGridEhKeyEvent inner = G()->OnKeyDown;
  G()->OnKeyDown = TDBGridEhKeyEvent(f.get(), std::function<void(QObject*, int&, TShiftState)>(
                                                  [&](QObject* s, int& k, TShiftState sh) {
                                                    inner(s, k, sh);
                                                    if (k == 'C') ++keys;  // passed on unchanged
                                                  }));
  QTest::keyClick(G(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard()->AsText(), QString("二号"));
  EXPECT_EQ(keys, 1);
}

TEST_F(ListFrameTest, FrameBroughtToFrontAnswersShortcutsFirst) {
  TForm form;
  // Both frames are children of the form, which deletes them; the fixture's own f isn't used here.
  auto* a = new TestFrame(false);
  auto* b = new TestFrame(false);
  a->setParent(&form);
  b->setParent(&form);
  a->ActionList1->AttachToForm();
  b->ActionList1->AttachToForm();
  auto index = [&](TActionList* l) { return form.ActionLists().indexOf(l); };
  ASSERT_GE(index(a->ActionList1), 0);
  ASSERT_GE(index(b->ActionList1), 0);
  // Raising b first and then a shows that the order follows the last call and not the order in
  // which the lists were attached.
  b->SetZOrder(true);
  EXPECT_EQ(index(b->ActionList1), 0);
  a->SetZOrder(true);
  EXPECT_EQ(index(a->ActionList1), 0);
}

// ---- multi-selection by the mouse ----

class ListFrameTickTest : public ListFrameTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The reload comes first so that there is a current row when multi-selection starts. That start
  // ticks the row, and Clear() gives the tests an empty list.
  void Ready() {
    Make(GetParam());
    f->RefreshList();
    f->SetMultiSelect(true);
    f->SelectedList->Clear();
  }
  int Name() { return Col("VC_NAME"); }
};

TEST_P(ListFrameTickTest, PlainCtrlShiftClicks) {
  Ready();
  Click(3, Name());
  Click(5, Name());
  EXPECT_EQ(Ticks(*f), "5");
  Click(1, Name());
  Click(3, Name(), Qt::LeftButton, Qt::ControlModifier);
  Click(5, Name(), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(Ticks(*f), "1,3,5");
  // A Ctrl click moves the anchor too; it stands on the row clicked last.
  EXPECT_EQ(f->SelectAnchor, 5);
  Click(3, Name(), Qt::LeftButton, Qt::ControlModifier);  // Ctrl toggles off
  EXPECT_EQ(Ticks(*f), "1,5");

  // Sets the anchor to 3 for the Shift clicks below. Each of them replaces the ticks with the
  // range from row 3, so clicking 7, 5 and 1 gives 3 to 7, 3 to 5, and 1 to 3, listed from the top
  // even when the click lies above the anchor.
  Click(3, Name());
  Click(7, Name(), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(Ticks(*f), "3,4,5,6,7");
  Click(5, Name(), Qt::LeftButton, Qt::ShiftModifier);  // from the same anchor
  EXPECT_EQ(Ticks(*f), "3,4,5");
  Click(1, Name(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);  // as Shift
  EXPECT_EQ(Ticks(*f), "1,2,3");
  Click(6, Name(), Qt::LeftButton, Qt::AltModifier);  // as a plain click
  EXPECT_EQ(Ticks(*f), "6");

  // A right click drops the anchor; the next Shift click only sets it.
  Click(2, Name(), Qt::RightButton);
  EXPECT_EQ(f->SelectAnchor, -1);
  EXPECT_EQ(Ticks(*f), "6");
  Click(4, Name(), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(Ticks(*f), "6");
  EXPECT_EQ(f->SelectAnchor, 4);
}

TEST_P(ListFrameTickTest, MultiSelectExTogglesWithPlainClicks) {
  Ready();
  // In this mode a plain click acts like a Ctrl click: it changes one row and leaves the other
  // ticks alone.
  f->SetMultiSelectEx(true);
  Click(3, Name());
  Click(5, Name());
  EXPECT_EQ(Ticks(*f), "3,5");
  Click(3, Name());
  EXPECT_EQ(Ticks(*f), "5");
}

TEST_P(ListFrameTickTest, TickColumnTogglesWithAnyButtonAndTitleTicksAll) {
  Ready();
  int tick = Col("_Select");
  Click(2, Name());
  Click(4, tick);
  Click(6, tick, Qt::RightButton);
  EXPECT_EQ(Ticks(*f), "2,4,6");
  EXPECT_EQ(f->SelectAnchor, 2);  // the tick column leaves the anchor
  Click(4, tick);
  EXPECT_EQ(Ticks(*f), "2,6");
  Click(0, tick);  // title with ticks: none
  EXPECT_EQ(Ticks(*f), "");
  // The handler gets can preset by the frame and only ever clears it, so rows other than 3 keep
  // the frame's own answer, which the next check shows to be yes.
  f->OnCanSelect = TCanSelectEvent(f.get(), std::function<void(const Variant&, bool&)>([](const Variant& k, bool& can) {
                                     if (k[0].ToInt() == 3) can = false;
                                   }));
  Click(0, tick);  // title without ticks: all but the vetoed one
  EXPECT_EQ(Ticks(*f), "1,2,4,5,6,7,8");
  Click(3, tick);  // vetoed row: no change
  Click(3, Name(), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(Ticks(*f), "1,2,4,5,6,7,8");
  Click(2, Name());
  Click(5, Name(), Qt::LeftButton, Qt::ShiftModifier);  // the range leaves it out
  // The range covers rows 2 to 5; key 3 is vetoed and drops out, leaving 2, 4 and 5.
  EXPECT_EQ(Ticks(*f), "2,4,5");
}

TEST_P(ListFrameTickTest, ClicksOutsideRowsChangeNothing) {
  Ready();
  Click(2, Name());
  ClickIndicator(4);
  Click(0, Name());
  EXPECT_EQ(Ticks(*f), "2");
  // With no rows left the tick on key 2 has nothing to match, so the reload must drop it.
  f->rows.clear();
  f->RefreshList();
  EXPECT_EQ(Ticks(*f), "");
}

TEST_P(ListFrameTickTest, TicksSurviveReloadsAndResortsUntilTheRowGoes) {
  Ready();
  Click(2, Name());
  Click(5, Name(), Qt::LeftButton, Qt::ControlModifier);
  Click(7, Name(), Qt::LeftButton, Qt::ControlModifier);
  f->RefreshList();
  EXPECT_EQ(Ticks(*f), "2,5,7");
  // The parameter is true for the memory dataset. The sort part reads the ADO dataset's sort text,
  // so it runs only there.
  if (!GetParam()) {
    f->SetSortEnabled(true);
    f->SortByColumn(G(), "VC_NAME");
    f->SortByColumn(G(), "VC_NAME");
    f->RefreshList();
    // Ticks stay in the order they were made, although the rows are now shown sorted by name
    // descending.
    EXPECT_EQ(Ticks(*f), "2,5,7");
    EXPECT_EQ(f->ado.Sort(), "VC_NAME DESC");
  }
  f->rows.erase(f->rows.begin() + 4);  // the row with key 5
  f->RefreshList();
  EXPECT_EQ(Ticks(*f), "2,7");
  // The veto is also asked during a reload, so a row that may no longer be selected loses a tick
  // it already had.
  f->OnCanSelect = TCanSelectEvent(f.get(), std::function<void(const Variant&, bool&)>([](const Variant& k, bool& can) {
                                     can = k[0].ToInt() != 7;
                                   }));
  f->RefreshList();
  EXPECT_EQ(Ticks(*f), "2");
}

INSTANTIATE_TEST_SUITE_P(Datasets, ListFrameTickTest, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "Memory" : "ADO"; });

TEST_F(ListFrameTest, MultiSelectOnAndOff) {
  Make();
  f->RefreshList();
  f->Data()->SetRecNo(3);
  // Starts from no frozen columns, so the 1 and the 0 below are exactly what the tick column adds
  // and takes away.
  G()->SetFrozenCols(0);
  // Bound to the grid and not to the frame. That binding is how the frame can tell its own handler
  // from someone else's when it switches off.
  TDBGridEhMouseEvent foreign(G(), std::function<void(QObject*, TMouseButton, TShiftState, int, int)>(
                                       [](QObject*, TMouseButton, TShiftState, int, int) {}));
  f->SetMultiSelect(true);
  EXPECT_EQ(Col("_Select"), 0);
  EXPECT_EQ(G()->Columns()->Items(0)->Title()->Caption(), QString("选择"));
  EXPECT_EQ(G()->Columns()->Items(0)->Width(), 30);
  EXPECT_EQ(G()->FrozenCols(), 1);
  EXPECT_EQ(Ticks(*f), "3");  // the current row starts ticked
  EXPECT_TRUE(G()->OnMouseDown.BoundTo(f.get()));
  f->SetMultiSelect(false);
  EXPECT_EQ(f->SelectedList, nullptr);
  EXPECT_EQ(Col("_Select"), -1);
  EXPECT_EQ(G()->FrozenCols(), 0);
  EXPECT_FALSE(bool(G()->OnMouseDown));
  EXPECT_FALSE(bool(G()->OnTitleClick));
  // A grid handler that belongs to someone else stays.
  f->SetMultiSelect(true);
  G()->OnMouseDown = foreign;
  f->SetMultiSelect(false);
  EXPECT_TRUE(bool(G()->OnMouseDown));
  EXPECT_EQ(G()->FrozenCols(), 0);
  // After the serial-number column.
  f->SetbShowSerialNO(true);
  // The serial-number column keeps the first place, so the tick column goes in after it and not at
  // index 0.
  f->SetMultiSelect(true);
  EXPECT_EQ(Col("_SerialNO"), 0);
  EXPECT_EQ(Col("_Select"), 1);
}

// ---- verification ----

TEST_F(ListFrameTest, VerificationColumnsActionsAndModes) {
  Make();
  f->SetVerifyModes({vmUndo, vmUnVerify});  // ignored while off
  EXPECT_EQ(f->VerifyModes(), TVerifyModes{vmUnVerify});
  f->SetbShowSerialNO(true);
  f->SetMultiSelect(true);
  // Remembered after the serial-number and tick columns are in, so that the changes below come
  // from the state column alone.
  int frozen = G()->FrozenCols();
  f->SetVerifyEnabled(true);
  EXPECT_EQ(G()->FrozenCols(), frozen + 1);
  std::vector<QString> first;
  for (int i = 0; i < 3; ++i) first.push_back(G()->Columns()->Items(i)->FieldName());
  EXPECT_EQ(first, (std::vector<QString>{"_SerialNO", "_Select", "state"}));
  TColumnEh* state = f->FindColumn("state", false);
  EXPECT_EQ(state->Title()->Caption(), QString("状态"));
  // The order is the meaning: the state code is the position in this list, so 0 shows as 未复核 and 5
  // as 作废.
  EXPECT_EQ(state->PickList().CommaText(), "未复核,复核,新增,修改,删除,作废");
  EXPECT_EQ(state->Alignment(), taCenter);
  int n = G()->Columns()->Count();
  // Verification adds columns at both ends: the state column behind the leading helper columns,
  // and the two person columns after the last data column.
  EXPECT_EQ(G()->Columns()->Items(n - 2)->FieldName(), QString("VC_LLR"));
  EXPECT_EQ(G()->Columns()->Items(n - 1)->Title()->Caption(), QString("复核人"));
  EXPECT_TRUE(f->acVerify->Visible());
  EXPECT_TRUE(f->acUnVerify->Visible());
  EXPECT_FALSE(f->acUndo->Visible());
  EXPECT_TRUE(f->NacVerify->Visible());
  EXPECT_FALSE(f->acVerify->Enabled());
  f->SetVerifyModes({vmUndo});
  EXPECT_TRUE(f->acUndo->Visible());
  EXPECT_TRUE(f->NacUndo->Visible());
  EXPECT_FALSE(f->acUnVerify->Visible());
  // The modes can also be set through the Qt property as an integer, and the actions must follow
  // just as they do with the setter.
  f->setProperty("VerifyModes", 3);
  EXPECT_TRUE(f->acUnVerify->Visible());

  f->SetVerifyModes(TVerifyModes{});  // empty: verification goes
  EXPECT_FALSE(f->VerifyEnabled());
  EXPECT_TRUE(f->VerifyModes().Empty());
  EXPECT_EQ(f->FindColumn("state", false), nullptr);
  EXPECT_EQ(f->FindColumn("VC_LLR", false), nullptr);
  EXPECT_EQ(G()->FrozenCols(), frozen);
  EXPECT_FALSE(f->acVerify->Visible());
  f->SetVerifyEnabled(true);  // stays off without modes
  EXPECT_FALSE(f->VerifyEnabled());
  EXPECT_FALSE(f->acVerify->Visible());
}

TEST_F(ListFrameTest, SerialNumberColumnRemovesIndicatorAndTitleSorting) {
  Make();
  // Sorting is switched on first, so that there is a title handler for the serial-number column to
  // remove.
  f->SetSortEnabled(true);
  G()->SetFrozenCols(0);
  f->SetbShowSerialNO(true);
  TColumnEh* c = f->FindColumn("_SerialNO", false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Index(), 0);
  EXPECT_EQ(c->MinWidth(), 30);
  EXPECT_EQ(c->MaxWidth(), 30);
  EXPECT_EQ(G()->FrozenCols(), 1);
  EXPECT_FALSE(G()->Options().Contains(dgIndicator));
  EXPECT_FALSE(bool(G()->OnTitleBtnClick));
  EXPECT_TRUE(f->SortEnabled());
  f->RefreshList();
  Click(0, Col("VC_NAME"));
  EXPECT_EQ(f->ado.Sort(), "");  // title clicks no longer sort
  // Taking the column away again restores the frozen count but not the indicator, as the last
  // check shows.
  f->SetbShowSerialNO(false);
  EXPECT_EQ(f->FindColumn("_SerialNO", false), nullptr);
  EXPECT_EQ(G()->FrozenCols(), 0);
  EXPECT_FALSE(G()->Options().Contains(dgIndicator));
}

// ---- what the grid paints ----

// Dark pixels inside the 13-pixel box of a check-box cell, its border left out: the tick mark.
int MarkPixels(const QImage& img, const QRect& cell) {
  // The box is 13 pixels wide, 6 on each side of the cell's centre. In a 30-pixel cell it starts 9
  // pixels from the left edge.
  QRect box(cell.left() + cell.width() / 2 - 6, cell.top() + cell.height() / 2 - 6, 13, 13);
  int n = 0;
  // Three pixels are left out on each side, so 7 by 7 pixels are examined and the box's border
  // can't be counted as a mark.
  for (int y = box.top() + 3; y <= box.bottom() - 3; ++y)
    for (int x = box.left() + 3; x <= box.right() - 3; ++x) n += img.pixelColor(x, y).lightness() < 100;
  return n;
}

// What one painted cell was given. The colours start at -1, so a cell that was never painted can't
// match an expected colour.
struct Seen {
  TColor background = -1;
  TColor font = -1;
  bool bold = false;
  QString text;
};

// Records, while the grid paints, what the frame's cell events chose per (record, field), and
// returns the painted image.
struct PaintProbe {
  std::map<std::pair<int, QString>, Seen> cells;
  QImage image;
  void Run(TestFrame& f) {
    TDBGridEh* g = f.DBGridEh1;
    // Runs the frame's own handler first and then notes what it chose, so the picture stays the
    // one the frame would paint.
    g->OnGetCellParams = TGetCellEhParamsEvent(
        &f, std::function<void(QObject*, TColumnEh*, TCellFont&, TColor&, TGridDrawState)>(
                [this, &f](QObject* s, TColumnEh* c, TCellFont& font, TColor& bg, TGridDrawState st) {
                  f.DBGridEh1GetCellParams(s, c, font, bg, st);
                  Seen& x = cells[{f.dsData->DataSet()->RecNo(), c->FieldName()}];
                  x.background = bg;
                  x.font = font.Color;
                  x.bold = font.Bold();
                }));
    g->OnDrawColumnCell = TDrawColumnEhCellEvent(
        &f, std::function<void(QObject*, const QRect&, int, TColumnEh*, TGridDrawState)>(
                [this, &f, g](QObject* s, const QRect& r, int dc, TColumnEh* c, TGridDrawState st) {
                  f.DBGridEh1DrawColumnCell(s, r, dc, c, st);
                  int rec = f.dsData->DataSet()->RecNo();
                  // CellParams->Text is read right after the frame has drawn this cell. The serial
                  // number is taken from the grid's SumList() instead.
                  cells[{rec, c->FieldName()}].text =
                      c->FieldName() == "_SerialNO" ? QString::number(g->SumList()->RecNo()) : f.CellParams->Text;
                }));
    // Drops the results of an earlier run. The events handled next may already paint with the
    // recording handlers in place, and grab() then paints the grid into the image.
    cells.clear();
    QApplication::processEvents();
    image = g->grab().toImage();
    TBaseListFrame* base = &f;
    // Both lambdas capture this probe, which is a local in the tests, so the frame's own handlers
    // must be back before it goes out of scope.
    g->OnGetCellParams = {base, &TBaseListFrame::DBGridEh1GetCellParams};
    g->OnDrawColumnCell = {base, &TBaseListFrame::DBGridEh1DrawColumnCell};
  }
  // The pixel near the right end of a cell, where left-aligned text does not reach.
  QColor Pixel(TDBGridEh* g, int acol, int arow) const {
    // Takes raw grid coordinates, so a caller adds 1 to the column index while the indicator is
    // shown. Four pixels in from the edges keeps clear of the grid lines.
    QRect r = g->CellRect(acol, arow);
    return image.pixelColor(r.right() - 4, r.top() + 4);
  }
};

TEST_F(ListFrameTest, RowColoursAlternateAndHighlightTheCurrentRow) {
  Make();
  f->RefreshList();
  f->Data()->SetRecNo(3);
  PaintProbe p;
  p.Run(*f);
  int name = Col("VC_NAME");
  for (int rec = 1; rec <= 8; ++rec) {
    SCOPED_TRACE(rec);
    const Seen& s = p.cells[{rec, "VC_NAME"}];
    // The highlight wins over the striping: record 3 gets the selected colour, other even records
    // the alternate colour and odd ones the ordinary colour.
    TColor want = rec == 3 ? gBlock.GridSelectedColor : rec % 2 == 0 ? gBlock.GridAltRowColor : gBlock.GridRowColor;
    EXPECT_EQ(s.background, want);
    EXPECT_EQ(p.Pixel(G(), name + 1, rec), ColorToQColor(want));
    EXPECT_EQ(s.font, clBlack);  // verification off: every row black
    EXPECT_EQ(s.text, QString::fromStdString(f->rows[size_t(rec - 1)].name));
  }
}

TEST_F(ListFrameTest, TickedRowsHighlightedSerialNumbersAndStateColours) {
  Make();
  f->SetbShowSerialNO(true);
  f->SetMultiSelect(true);
  f->SetVerifyEnabled(true);
  f->RefreshList();
  f->SelectedList->Clear();
  f->SelectedList->Add(Key(2, "u2"));
  f->SelectedList->Add(Key(5, "u5"));
  // The current row is deliberately one without a tick, so that highlighting by tick and
  // highlighting by position give different pictures.
  f->Data()->SetRecNo(3);
  PaintProbe p;
  p.Run(*f);
  for (int rec = 1; rec <= 8; ++rec) {
    SCOPED_TRACE(rec);
    bool ticked = rec == 2 || rec == 5;
    const Seen& s = p.cells[{rec, "VC_NAME"}];
    TColor want = ticked ? gBlock.GridSelectedColor : rec % 2 == 0 ? gBlock.GridAltRowColor : gBlock.GridRowColor;
    EXPECT_EQ(s.background, want);  // the current row 3 is not highlighted
    int state = f->rows[size_t(rec - 1)].state;
    // Only state 1 is drawn in black. With state = key % 6 these are rows 1 and 7; the other six
    // use the state colour.
    EXPECT_EQ(s.font, state == 1 ? clBlack : gBlock.GridStateFontColor);
    const Seen& serial = p.cells[{rec, "_SerialNO"}];
    EXPECT_EQ(serial.text, QString::number(rec));
    EXPECT_EQ(serial.bold, ticked);
    static const char* const kCaptions[] = {"未复核", "复核", "新增", "修改", "删除", "作废"};
    const Seen& stateCell = p.cells[{rec, "state"}];
    EXPECT_EQ(stateCell.text, QString::fromUtf8(kCaptions[state]));
    // The tick column's box: a checked box shows the dark pixels of its mark.
    EXPECT_EQ(MarkPixels(p.image, G()->CellRect(Col("_Select") + G()->IndicatorOffset(), rec)) > 0, ticked);
  }
  // No 1 is added to the column here because the serial-number column has taken the indicator
  // away.
  EXPECT_EQ(p.Pixel(G(), Col("VC_NAME"), 5), ColorToQColor(gBlock.GridSelectedColor));
}

TEST_F(ListFrameTest, VetoedRowsShowAGreyEmptyBox) {
  Make();
  f->SetMultiSelect(true);
  f->RefreshList();
  f->OnCanSelect = TCanSelectEvent(f.get(), std::function<void(const Variant&, bool&)>([](const Variant& k, bool& can) {
                                     can = k[0].ToInt() != 4;
                                   }));
  f->SelectedList->Clear();
  // Adding to the list directly bypasses the veto, which gives the odd case of a ticked row that
  // may not be selected. Painting must follow the veto, not the list.
  f->SelectedList->Add(Key(4, "u4"));
  f->SelectedList->Add(Key(6, "u6"));
  PaintProbe p;
  p.Run(*f);
  int tick = Col("_Select") + G()->IndicatorOffset();
  QRect r4 = G()->CellRect(tick, 4), r6 = G()->CellRect(tick, 6);
  EXPECT_EQ(p.image.pixelColor(r4.center()), QColor(0xE0, 0xE0, 0xE0));  // greyed face
  EXPECT_EQ(MarkPixels(p.image, r4), 0);                                  // and no mark
  EXPECT_GT(MarkPixels(p.image, r6), 0);
}

TEST_F(ListFrameTest, CheckBoxNarrowerThanThirteenPixelsFillsTheCell) {
  Make();
  f->SetMultiSelect(true);
  f->RefreshList();
  TColumnEh* tick = f->FindColumn("_Select", false);
  // Nine pixels are fewer than the box's usual 13, so the box has to shrink to the cell.
  tick->SetWidth(9);
  PaintProbe p;
  p.Run(*f);
  QRect r = G()->CellRect(tick->Index() + G()->IndicatorOffset(), 2);
  // Only the box is drawn: the cell's left and right edge columns belong to it (its border).
  QColor left = p.image.pixelColor(r.left(), r.center().y());
  // Row 2 is not the current row and would show the alternate colour at its edge; any other colour
  // there means that the box's border reaches the edge.
  EXPECT_NE(left, ColorToQColor(gBlock.GridAltRowColor));
}

TEST_F(ListFrameTest, WordWrapBreaksLongTextFromTheTop) {
  Make();
  f->rows[0].name = "很长的名称会换行显示在单元格里面很长的名称会换行显示";
  TColumnEh* c = f->FindColumn("VC_NAME", false);
  f->RefreshList();
  // Finds the first and last pixel line with dark pixels in the cell of row 1, measured from the
  // cell's top. Without any ink both are -1, which the ASSERT_GE checks below catch.
  auto inkRows = [&](const QImage& img) {
    QRect r = G()->CellRect(c->Index() + 1, 1);
    int top = -1, bottom = -1;
    for (int y = r.top() + 1; y < r.bottom(); ++y)
      for (int x = r.left() + 2; x < r.right() - 2; ++x)
        if (img.pixelColor(x, y).lightness() < 128) {
          if (top < 0) top = y - r.top();
          bottom = y - r.top();
          break;
        }
    return std::pair{top, bottom};
  };
  PaintProbe single;
  // The unwrapped picture has to be taken before wrapping is switched on, since both come from the
  // same column.
  single.Run(*f);
  auto [t1, b1] = inkRows(single.image);
  c->SetWordWrap(true);
  PaintProbe wrapped;
  wrapped.Run(*f);
  auto [t2, b2] = inkRows(wrapped.image);
  ASSERT_GE(t1, 0);
  ASSERT_GE(t2, 0);
  EXPECT_LE(t2, t1);  // from the top, not centred
  (void)b1;
  (void)b2;
}

TEST_F(ListFrameTest, TextFollowsTheColumnAlignment) {
  Make();
  f->RefreshList();
  TColumnEh* c = f->FindColumn("VC_NAME", false);
  // Where the ink of row 1's text lies in its cell, as a share of the cell's width.
  auto inkCentre = [&]() {
    PaintProbe p;
    p.Run(*f);
    QRect r = G()->CellRect(c->Index() + G()->IndicatorOffset(), 1);
    long sum = 0, n = 0;
    for (int y = r.top() + 1; y < r.bottom(); ++y)
      for (int x = r.left() + 1; x < r.right(); ++x)
        if (p.image.pixelColor(x, y).lightness() < 128) sum += x - r.left(), ++n;
    // The mean horizontal offset of the dark pixels divided by the cell's width: ink around pixel
    // 30 of a 120-pixel cell gives 0.25. Without ink the result is -1, which fails each of the
    // lower bounds below.
    return n ? double(sum) / n / r.width() : -1.0;
  };
  c->SetAlignment(taLeftJustify);
  double left = inkCentre();
  c->SetAlignment(taRightJustify);
  double right = inkCentre();
  c->SetAlignment(taCenter);
  double centre = inkCentre();
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 0.4);
  EXPECT_GT(right, 0.6);
  EXPECT_GT(centre, 0.4);
  EXPECT_LT(centre, 0.6);
}

// ---- sorting by title clicks ----

TEST_F(ListFrameTest, TitleClicksSortFlipAndKeepTheRow) {
  Make();
  f->SetSortEnabled(true);
  // Ascending order puts "a" (key 3) before "b" (key 1) and "c" (key 2), so key 2 leaves record 2.
  // A frame that kept the record number instead of the key would fail the checks below.
  f->rows[0].name = "b";
  f->rows[1].name = "c";
  f->rows[2].name = "a";
  f->RefreshList();
  f->Data()->SetRecNo(2);  // key 2
  int name = Col("VC_NAME"), fzr = Col("VC_FZR");
  Click(0, name);
  EXPECT_EQ(f->ado.Sort(), "VC_NAME ASC");
  EXPECT_EQ(G()->Columns()->Items(name)->Title()->SortMarker(), smUpEh);
  EXPECT_EQ(f->GetCurrentNodeID(), Key(2, "u2"));
  Click(0, name);
  EXPECT_EQ(f->ado.Sort(), "VC_NAME DESC");
  EXPECT_EQ(G()->Columns()->Items(name)->Title()->SortMarker(), smDownEh);
  EXPECT_EQ(f->GetCurrentNodeID(), Key(2, "u2"));
  Click(0, fzr);  // another column takes the last direction
  EXPECT_EQ(f->ado.Sort(), "VC_FZR DESC");
  EXPECT_EQ(G()->Columns()->Items(name)->Title()->SortMarker(), smNoneEh);
  EXPECT_EQ(G()->Columns()->Items(fzr)->Title()->SortMarker(), smDownEh);
  // DoRefresh puts a new recordset into the dataset, so the sort text and the current row are both
  // the frame's to restore.
  f->RefreshList();
  EXPECT_EQ(f->ado.Sort(), "VC_FZR DESC");
  EXPECT_EQ(f->GetCurrentNodeID(), Key(2, "u2"));
  // A column without a dataset field does not sort.
  f->SetMultiSelect(true);
  // The tick column now stands at index 0 and the name column has moved from 2 to 3, so the old
  // index would click another title.
  name = Col("VC_NAME");
  Click(0, Col("_Select"));
  EXPECT_EQ(f->ado.Sort(), "VC_FZR DESC");
  // A plain dataset is never sorted.
  f->SortByColumn(G(), "");
  f->SetSortEnabled(false);
  // Sorting is off now, so this click must leave the text of the last sort alone.
  Click(0, name);
  EXPECT_EQ(f->ado.Sort(), "VC_FZR DESC");
}

// ---- the column menu ----

struct MenuProbe {
  std::unique_ptr<QMenu> menu;
  MenuProbe() {
    // Receives each pop-up and builds its menu without waiting for a user. The slot is static and
    // the lambda holds this, so one probe at a time may exist and it can't be moved.
    TPopupMenu::PopupHook = [this](TPopupMenu* pm, QMenu*) { menu = pm->BuildMenu(); };
  }
  // Left in place, the hook would call into a destroyed probe at the next pop-up.
  ~MenuProbe() { TPopupMenu::PopupHook = nullptr; }
  QMenu* Show(TDBGridEh* g) {
    // A null pointer after the event means that the hook wasn't reached. The reset also destroys
    // the last menu, so callers must not keep actions or submenus from one Show() to the next.
    menu.reset();
    QPoint p = g->viewport()->rect().center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, g->viewport()->mapToGlobal(p));
    QApplication::sendEvent(g->viewport(), &e);
    // The fallback raises the grid's signal by hand, with the point in the grid's coordinates. It
    // is used only if the event gave no menu, so a Show() counts as one pop-up.
    if (!menu) emit g->customContextMenuRequested(g->viewport()->mapTo(g, p));
    return menu.get();
  }
  // Separators are written as "-" and checked items get a trailing "*", so a list comparison
  // covers order, captions and tick state.
  static std::vector<std::string> Texts(QMenu* m) {
    std::vector<std::string> out;
    for (QAction* a : m->actions())
      out.push_back(a->isSeparator() ? "-" : a->text().toStdString() + (a->isChecked() ? "*" : ""));
    return out;
  }
  static QAction* Find(QMenu* m, const QString& text) {
    for (QAction* a : m->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
};

TEST_F(ListFrameTest, ColumnMenuShowsAndHidesColumns) {
  Make();
  f->SetMultiSelect(true);
  f->RefreshList();
  std::vector<std::string> popups;
  f->PopupMenu1->OnPopup = TNotifyEvent(f.get(), std::function<void(QObject*)>([&](QObject*) { popups.push_back("owner"); }));
  f->SetColVisibility(true);
  MenuProbe probe;
  QMenu* m = probe.Show(G());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(popups.size(), 1u);  // the owner's handler still runs
  std::vector<std::string> top = MenuProbe::Texts(m);
  ASSERT_GE(top.size(), 2u);
  EXPECT_EQ(top[top.size() - 2], "-");
  QAction* show = MenuProbe::Find(m, "显示");
  ASSERT_NE(show, nullptr);
  ASSERT_NE(show->menu(), nullptr);
  EXPECT_EQ(MenuProbe::Texts(show->menu()), (std::vector<std::string>{"选择*", "编号*", "负责人*", "名称*"}));

  MenuProbe::Find(show->menu(), "负责人")->trigger();
  EXPECT_FALSE(f->FindColumn("VC_FZR", false)->Visible());
  m = probe.Show(G());
  show = MenuProbe::Find(m, "显示");
  EXPECT_EQ(MenuProbe::Texts(show->menu()), (std::vector<std::string>{"选择*", "编号*", "负责人", "名称*"}));
  MenuProbe::Find(show->menu(), "负责人")->trigger();
  EXPECT_TRUE(f->FindColumn("VC_FZR", false)->Visible());

  // Hiding one by one: the last visible column stays.
  for (const char* caption : {"选择", "编号", "负责人", "名称"}) {
    m = probe.Show(G());
    // 选择, 编号 and 负责人 are hidden in turn; by the fourth pass 名称 is the last visible column and its
    // item must leave it shown.
    MenuProbe::Find(MenuProbe::Find(m, "显示")->menu(), caption)->trigger();
  }
  int visible = 0;
  for (int i = 0; i < G()->Columns()->Count(); ++i) visible += G()->Columns()->Items(i)->Visible();
  EXPECT_EQ(visible, 1);
  EXPECT_TRUE(f->FindColumn("VC_NAME", false)->Visible());

  // Off: the submenu and its separator hide; on again: back at the next pop-up.
  f->SetColVisibility(false);
  m = probe.Show(G());
  EXPECT_EQ(MenuProbe::Find(m, "显示"), nullptr);
  EXPECT_NE(MenuProbe::Texts(m).back(), "-");
  f->SetColVisibility(true);
  m = probe.Show(G());
  EXPECT_NE(MenuProbe::Find(m, "显示"), nullptr);
  // The eight pop-ups are the first one, the one after hiding 负责人, four in the loop, and one each
  // with the submenu off and on.
  EXPECT_EQ(popups.size(), 8u);
}

TEST_F(ListFrameTest, ColumnsWithTheSameTitleShareOneItem) {
  Make();
  f->ApplyColumnSpec(f->FindColumn("L_ZTBH", false), "Title=X");
  f->ApplyColumnSpec(f->FindColumn("VC_NAME", false), "Title=X");
  f->SetColVisibility(true);
  f->RefreshList();
  MenuProbe probe;
  QMenu* m = probe.Show(G());
  QMenu* sub = MenuProbe::Find(m, "显示")->menu();
  // Three columns but two items: the shared title stands once, at the place of the first column
  // that has it.
  EXPECT_EQ(MenuProbe::Texts(sub), (std::vector<std::string>{"X*", "负责人*"}));
  MenuProbe::Find(sub, "X")->trigger();  // acts on the later column
  EXPECT_TRUE(f->FindColumn("L_ZTBH", false)->Visible());
  EXPECT_FALSE(f->FindColumn("VC_NAME", false)->Visible());
}

TEST_F(ListFrameTest, ColumnMenuStaysInstalledWhileSortingIsOn) {
  Make();
  int owner = 0;
  f->PopupMenu1->OnPopup = TNotifyEvent(f.get(), std::function<void(QObject*)>([&](QObject*) { ++owner; }));
  f->SetSortEnabled(true);
  f->SetColVisibility(true);
  // Sorting still needs the frame's pop-up handler, so switching the submenu off must not put the
  // owner's handler back in its place.
  f->SetColVisibility(false);
  MenuProbe probe;
  QMenu* m = probe.Show(G());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(owner, 1);  // forwarded
  EXPECT_EQ(MenuProbe::Find(m, "显示"), nullptr);
  f->SetColVisibility(true);  // not installed twice: the owner's handler runs once per pop-up
  m = probe.Show(G());
  EXPECT_EQ(owner, 2);
  EXPECT_NE(MenuProbe::Find(m, "显示"), nullptr);
}

TEST_F(ListFrameTest, MenuItemByPathFindsAndCreates) {
  Make();
  EXPECT_EQ(f->MenuItemByPath(f->PopupMenu1, "刷新", false, TNotifyEvent()), f->NacRefresh);
  // A blank path and a null menu both give null, even though creating is allowed here.
  EXPECT_EQ(f->MenuItemByPath(f->PopupMenu1, "  ", true, TNotifyEvent()), nullptr);
  EXPECT_EQ(f->MenuItemByPath(nullptr, "A", true, TNotifyEvent()), nullptr);
  EXPECT_EQ(f->MenuItemByPath(f->PopupMenu1, "甲|乙", false, TNotifyEvent()), nullptr);
  int clicks = 0;
  // Each part between "|" is one level. Both levels are missing, so 甲 is made under the root and 乙
  // under it, and only the last one gets the handler.
  TMenuItem* m = f->MenuItemByPath(f->PopupMenu1, "甲|乙", true,
                                   TNotifyEvent(f.get(), std::function<void(QObject*)>([&](QObject*) { ++clicks; })));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ParentItem()->Caption(), QString("甲"));
  EXPECT_EQ(m->ParentItem()->ParentItem(), f->PopupMenu1->Items());
  m->Click();
  EXPECT_EQ(clicks, 1);
  // Blanks around the path are ignored, and the same item comes back instead of a second one.
  EXPECT_EQ(f->MenuItemByPath(f->PopupMenu1, " 甲|乙 ", false, TNotifyEvent()), m);
}

// ---- batch actions act on the rows chosen and shown ----

// "3:u3,5:u5": the ticked keys in list order.
std::string TickedKeys(TBaseListFrame& f) {
  // Prints both key fields, so the letter case of the person part can be checked, which Ticks()
  // doesn't show. It needs an existing tick list, so multi-selection must be on.
  std::string s;
  for (int i = 0; i < f.SelectedList->Count(); ++i) {
    const Variant& k = f.SelectedList->Get(i);
    s += (i ? "," : "") + k[0].ToString() + ":" + k[1].ToString();
  }
  return s;
}

// Fixture with sorting and multi-selection both on, used where the order shown can differ from the
// order loaded, and for keyboard input.
struct ShownRowsTest : ListFrameTest {
  void Ready(int rows = 8) {
    Make();
    f->rows.clear();
    // Names end in the row's number. The states repeat every six rows, so they stay valid captions
    // for a list of any length.
    for (int i = 1; i <= rows; ++i) f->rows.push_back({i, "u" + std::to_string(i), "账套" + std::to_string(i), i % 6});
    f->SetSortEnabled(true);
    f->SetMultiSelect(true);
    f->RefreshList();
    f->SelectedList->Clear();
  }
  // This member hides the free function Key() that builds record keys, so tests on this fixture
  // write ::Key(...) when they mean a record key.
  void Key(int key, Qt::KeyboardModifiers m = {}) {
    QTest::keyClick(G(), Qt::Key(key), m);
    QApplication::processEvents();
  }
  int Name() { return Col("VC_NAME"); }
};

// A Shift+click ticks the rows shown between the anchor row and the clicked one, wherever a sort
// or a reload has put the anchor row since it was clicked (row 1, key 1).
struct AnchorCase {
  const char* what;
  std::function<void(ShownRowsTest&)> between;
  int shiftRow;
  const char* ticks;  // keys, in the order shown
  int anchor;         // SelectAnchor afterwards
};

TEST_F(ShownRowsTest, ShiftRangeSpansFromTheAnchorRowWhereverItMoved) {
  const AnchorCase cases[] = {
      {"nothing moved", [](ShownRowsTest&) {}, 3, "1,2,3", 1},
      {"sorted descending by title clicks: the anchor row is row 8 now",
       [](ShownRowsTest& t) {
         t.Click(0, t.Col("L_ZTBH"));
         t.Click(0, t.Col("L_ZTBH"));
       },
       7, "2,1", 8},
      {"a reload brings the rows in the other order",
       [](ShownRowsTest& t) {
         std::reverse(t.f->rows.begin(), t.f->rows.end());
         t.f->RefreshList();
       },
       6, "3,2,1", 8},
      {"the anchor row is gone: the Shift+click only sets the anchor",
       [](ShownRowsTest& t) {
         t.f->rows.erase(t.f->rows.begin());
         t.f->RefreshList();
       },
       4, "", 4},
  };
  for (const AnchorCase& c : cases) {
    SCOPED_TRACE(c.what);
    Ready();
    // Puts the anchor on key 1, which is record 1 at this moment. Each case then moves that row,
    // or removes it, before the Shift click.
    Click(1, Name());
    c.between(*this);
    Click(c.shiftRow, Name(), Qt::LeftButton, Qt::ShiftModifier);
    // In the descending case key 1 is at row 8 and the click on row 7 hits key 2, giving "2,1". In
    // the reversed reload the click on row 6 hits key 3, giving "3,2,1".
    EXPECT_EQ(Ticks(*f), c.ticks);
    EXPECT_EQ(f->SelectAnchor, c.anchor);
    // Destroys this case's frame before Ready() builds the next, so two frames never exist side by
    // side.
    f.reset();
  }
}

TEST_F(ShownRowsTest, TickAllFollowsTheOrderShownSoRecordActionsTakeTheFirstRowSeen) {
  Ready();
  Click(0, Col("L_ZTBH"));
  Click(0, Col("L_ZTBH"));  // descending: 8 … 1
  Click(0, Col("_Select"));
  // Ticking all lists the keys from the top of the view, so the first entry is the first row seen
  // and not the first one loaded.
  EXPECT_EQ(Ticks(*f), "8,7,6,5,4,3,2,1");
  std::vector<std::string> edited;
  f->OnEditNode = TEditNodeEvent(f.get(), std::function<bool(const Variant&)>([&](const Variant& k) {
                                   edited.push_back(k[0].ToString());
                                   return false;
                                 }));
  G()->setFocus();
  // Only the tick at the front of the list is edited. The key is sent to the grid, which is why
  // the focus is set first.
  Key(Qt::Key_F2);  // the edit item's key
  EXPECT_EQ(edited, (std::vector<std::string>{"8"}));
}

// A tick kept by a key that matches its row only ignoring letter case takes the row's own key, so
// the row is drawn ticked and an action reaches it with the key the store holds.
struct SpellingCase {
  const char* what;
  std::vector<std::pair<int, const char*>> ticked;  // keys ticked before the reload
  std::function<void(std::vector<Row>&)> change;    // what the next answer holds
  const char* after;
};

TEST_F(ShownRowsTest, TicksTakeTheSpellingOfTheRowTheyFind) {
  const SpellingCase cases[] = {
      {"the row's spelling changed", {{3, "u3"}}, [](std::vector<Row>& r) { r[2].fzr = "U3"; }, "3:U3"},
      {"both spellings ticked, one row left", {{3, "u3"}, {3, "U3"}}, [](std::vector<Row>& r) { r[2].fzr = "U3"; },
       "3:U3"},
      {"a row with each spelling: the tick stays on its own", {{3, "u3"}},
       [](std::vector<Row>& r) { r.push_back({3, "U3", "另一个", 1}); }, "3:u3"},
      {"no change", {{3, "u3"}, {5, "u5"}}, [](std::vector<Row>&) {}, "3:u3,5:u5"},
  };
  for (const SpellingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Ready();
    // The ticks are added directly, because clicks could not produce a key whose spelling no row
    // has.
    for (auto [ztbh, fzr] : c.ticked) f->SelectedList->Add(::Key(ztbh, fzr));
    c.change(f->rows);
    G()->setFocus();
    Key(Qt::Key_F5);  // refresh
    EXPECT_EQ(TickedKeys(*f), c.after);
    PaintProbe p;
    p.Run(*f);
    // A correct list isn't enough: painting looks the row's own key up among the ticks, so record
    // 3 must also show its mark.
    EXPECT_GT(MarkPixels(p.image, G()->CellRect(Col("_Select") + G()->IndicatorOffset(), 3)), 0);
    f.reset();
  }
}

TEST_F(ShownRowsTest, ColumnMenuHasNoItemsOfColumnsThatAreGone) {
  Ready();
  f->SetColVisibility(true);
  MenuProbe probe;
  // Opens the menu again at each call, so it reports the columns as they are now and not as they
  // were when the submenu was first built.
  auto items = [&] { return MenuProbe::Texts(MenuProbe::Find(probe.Show(G()), "显示")->menu()); };
  f->SetVerifyEnabled(true);
  EXPECT_EQ(items(), (std::vector<std::string>{"选择*", "状态*", "编号*", "负责人*", "名称*", "修改人*", "复核人*"}));
  f->SetVerifyEnabled(false);
  f->SetMultiSelect(false);
  EXPECT_EQ(items(), (std::vector<std::string>{"编号*", "负责人*", "名称*"}));
  // Every item left acts on its own column.
  MenuProbe::Find(MenuProbe::Find(probe.Show(G()), "显示")->menu(), "名称")->trigger();
  EXPECT_FALSE(f->FindColumn("VC_NAME", false)->Visible());
  EXPECT_TRUE(f->FindColumn("L_ZTBH", false)->Visible());
  // A column of that title again: its item is back and acts on it.
  f->SetMultiSelect(true);
  // 名称 has lost its star because its column was hidden just above and still is; the returned tick
  // column starts visible.
  EXPECT_EQ(items(), (std::vector<std::string>{"选择*", "编号*", "负责人*", "名称"}));
  MenuProbe::Find(MenuProbe::Find(probe.Show(G()), "显示")->menu(), "选择")->trigger();
  EXPECT_FALSE(f->FindColumn("_Select", false)->Visible());
  EXPECT_TRUE(f->FindColumn("L_ZTBH", false)->Visible());
}

TEST_F(ShownRowsTest, VerificationAskedOnWithoutModesLeavesTheTickColumnFrozen) {
  Ready();
  // Narrow enough that the columns can't all fit, which the scrolling part at the end needs.
  f->resize(260, 300);
  EXPECT_EQ(G()->FrozenCols(), 1);
  f->SetVerifyEnabled(true);
  EXPECT_EQ(G()->FrozenCols(), 2);
  // Clearing the modes ends verification and takes the state column's share of the frozen count
  // back, from 2 to 1.
  f->SetVerifyModes({});
  EXPECT_EQ(G()->FrozenCols(), 1);
  f->SetVerifyEnabled(true);  // stays off: nothing added, nothing taken
  EXPECT_FALSE(f->VerifyEnabled());
  EXPECT_EQ(G()->FrozenCols(), 1);
  // Walking right to the last column scrolls the others; the tick column stays where it is.
  G()->setFocus();
  Click(1, Col("L_ZTBH"));
  // Taken before the keys move the view, for comparison with the same cell afterwards.
  const QRect tick = G()->CellRect(Col("_Select") + G()->IndicatorOffset(), 1);
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Right);
  // Without this check the comparison below could pass simply because nothing had scrolled.
  EXPECT_GT(G()->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(G()->CellRect(Col("_Select") + G()->IndicatorOffset(), 1), tick);
}

// ---- the keyboard path ----

// The current row, and with it the indicator, stays in view whatever key moved it.
TEST_F(ShownRowsTest, KeysMoveTheCurrentRowAndScrollItIntoView) {
  Ready(300);
  // The steps run one after another from row 1, so each starts where the last ended: 40 times Down
  // gives 41, Ctrl+End gives 300, and 5 times Up gives 295.
  struct Step {
    int key;
    Qt::KeyboardModifiers mods;
    int presses;
    int recNo;  // 0: anywhere past the row before
  } steps[] = {
      {Qt::Key_Down, {}, 40, 41},
      {Qt::Key_PageDown, {}, 3, 0},
      {Qt::Key_End, Qt::ControlModifier, 1, 300},
      {Qt::Key_Up, {}, 5, 295},
      {Qt::Key_PageUp, {}, 2, 0},
      {Qt::Key_Home, Qt::ControlModifier, 1, 1},
  };
  G()->setFocus();
  Click(1, Name());
  for (const Step& s : steps) {
    SCOPED_TRACE(QKeySequence(s.key | int(s.mods)).toString().toStdString());
    int before = f->Data()->RecNo();
    for (int i = 0; i < s.presses; ++i) Key(s.key, s.mods);
    int rec = f->Data()->RecNo();
    if (s.recNo) {
      EXPECT_EQ(rec, s.recNo);
    } else {
      // A page's length depends on the window's size, so for the page keys it is only checked that
      // the row changed.
      EXPECT_NE(rec, before);
    }
    // Record numbers start at 1, the grid's current row at 0.
    EXPECT_EQ(G()->CurrentRow(), rec - 1);
    // The viewport's geometry is in the grid's coordinates, as CellRect is, so the two can be
    // compared directly.
    const QRect vp = G()->viewport()->geometry();
    const QRect cell = G()->CellRect(Name() + G()->IndicatorOffset(), rec);
    EXPECT_GE(cell.top(), vp.top()) << "row " << rec << " above the view";
    EXPECT_LE(cell.bottom(), vp.bottom()) << "row " << rec << " below the view";
  }
}

TEST_F(ShownRowsTest, SpaceTicksAndUnticksTheCurrentRow) {
  Ready();
  G()->setFocus();
  Click(3, Name());
  // Moving by key changes the current row but not the ticks, so the Space that follows adds 4 to
  // the 3 ticked by the click.
  Key(Qt::Key_Down);
  Key(Qt::Key_Space);
  EXPECT_EQ(Ticks(*f), "3,4");
  Key(Qt::Key_Space);
  EXPECT_EQ(Ticks(*f), "3");
  f->OnCanSelect = TCanSelectEvent(f.get(), std::function<void(const Variant&, bool&)>([](const Variant& k, bool& can) {
                                     can = k[0].ToInt() != 5;
                                   }));
  Key(Qt::Key_Down);
  Key(Qt::Key_Space);  // vetoed
  EXPECT_EQ(Ticks(*f), "3");
  // A vetoed Space must not move the cursor either; Down had taken it from row 4 to row 5.
  EXPECT_EQ(f->Data()->RecNo(), 5);
  f->SetMultiSelect(false);
  Key(Qt::Key_Space);  // no ticks to change
  EXPECT_EQ(f->Data()->RecNo(), 5);
}

TEST_F(ShownRowsTest, TabMovesBetweenCellsAndCtrlTabLeavesTheGrid) {
  Ready();
  // The frame is placed between two line edits, so that leaving the grid forwards and backwards
  // each has a definite target.
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* before = new QLineEdit(&host);
  layout->addWidget(before);
  f->setParent(&host);
  layout->addWidget(f.get());
  auto* after = new QLineEdit(&host);
  layout->addWidget(after);
  host.resize(700, 500);
  host.show();
  host.activateWindow();
  // Focus is only given to widgets of the active window, so the focus checks below would mean
  // nothing before this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QWidget* focus;
    int columnStep;
  } cases[] = {
      {Qt::Key_Tab, {}, G(), 1},
      {Qt::Key_Tab, Qt::ShiftModifier, G(), -1},
      {Qt::Key_Tab, Qt::ControlModifier, after, 0},
      {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, before, 0},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, before, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | int(c.mods)).toString().toStdString());
    // Every case starts again on VC_FZR, which has a column on either side, so a step of 1 or -1
    // stays within the row.
    Click(2, Col("VC_FZR"));
    G()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), G());
    int column = G()->SelectedIndex();
    QTest::keyClick(G(), Qt::Key(c.key), c.mods);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), c.focus);
    if (c.focus == G()) {
      // Tab without Ctrl keeps the focus in the grid and moves one column; the Ctrl cases leave
      // the grid, so the column isn't checked for them.
      EXPECT_EQ(G()->SelectedIndex(), column + c.columnStep);
    }
  }
  host.hide();
  // The host would delete its children when it goes out of scope, but the frame belongs to the
  // fixture's unique_ptr, so it is taken out first.
  f->setParent(nullptr);
}

// ---- a picture for the documentation ----

// QV_LISTFRAME_SCREENSHOT=path writes a list with verification, serial numbers, ticks and a sorted
// column to that file.
TEST_F(ListFrameTest, Screenshot) {
  const char* out = std::getenv("QV_LISTFRAME_SCREENSHOT");
  // Without the variable the test counts as skipped, not as passed, and no file is written.
  if (!out) GTEST_SKIP() << "set QV_LISTFRAME_SCREENSHOT to write the picture";
  Make();
  f->resize(640, 300);
  f->SetSortEnabled(true);
  f->RefreshList();
  f->SortByColumn(G(), "VC_NAME");
  f->SortByColumn(G(), "VC_NAME");
  f->SetbShowSerialNO(true);
  f->SetMultiSelect(true);
  f->SetVerifyEnabled(true);
  f->RefreshList();
  // Drops the tick that switching multi-selection on gave the current row, so the picture shows
  // just the three rows chosen below.
  f->SelectedList->Clear();
  f->SelectedList->Add(Key(2, "u2"));
  f->SelectedList->Add(Key(3, "u3"));
  f->SelectedList->Add(Key(6, "u6"));
  QApplication::processEvents();
  ASSERT_TRUE(f->grab().save(QString::fromLocal8Bit(out)));
}

}  // namespace
