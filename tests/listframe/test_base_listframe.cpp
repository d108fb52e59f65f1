// The list frame itself: column specifications, components, the reload's row positioning, the
// record actions, the keyboard path and a picture for the documentation.

#include "listframe/ColumnSpec.h"
#include "tests/listframe/ListFrameTestSupport.h"

namespace {

// ---- column specifications ----

struct SpecCase {
  // The text is read as UTF-8 when it is applied, so the Chinese titles arrive intact. It also
  // serves as the trace label, which names the failing case.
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

// Runs every row of the table through ApplyColumnSpec on a real grid column and compares the six
// properties a specification can set. Because all six are checked each time, a case also proves
// that the settings it does not mention keep their starting values.
TEST_F(ListFrameTest, ColumnSpecificationCases) {
  Make();
  for (const SpecCase& c : kSpecCases) {
    // Fresh columns for each case: word wrap, check boxes and position are not reset by hand
    // below, so reusing a column would carry them over from the case before.
    G()->Columns()->Clear();
    TColumnEh* a = f->FindColumn("A", true);
    // B is created between A and C, so it starts at position 1 with a neighbour on either side.
    // "Index=0" and "Index=2" are then both real moves, while 3 equals the column count and is the
    // first position out of range.
    TColumnEh* col = f->FindColumn("B", true);
    f->FindColumn("C", true);
    (void)a;
    // These three starting values differ from what most cases set, so a change and a refusal can
    // be told apart: "Width=abc" must leave 64, "Title=" must leave "T".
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

// The reader alone: settings in the order written, repeats kept (the column takes each in turn,
// so a later valid Index wins and a later out-of-range one leaves the earlier), nothing for what
// does not read.
TEST(ColumnSpecReader, SettingsInTheOrderWritten) {
  using K = ColumnSpecKey;
  // Six items go in and five settings come out: "align=x" names no alignment and is dropped. "$10"
  // is hexadecimal and reads as 16, and both Index items are kept.
  const std::vector<ColumnSetting> got = ParseColumnSpec("Index=1;width=$10;Index=99;align=x;Title=名;WordWrap=2");
  // A fatal check, because the lines below index up to got[4] and would read past the end of a
  // shorter vector.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].key, K::Index);
  EXPECT_EQ(got[0].number, 1);
  EXPECT_EQ(got[1].key, K::Width);
  EXPECT_EQ(got[1].number, 16);
  EXPECT_EQ(got[2].key, K::Index);
  // The reader does not judge the range, as it knows nothing of the column count; 99 is passed on
  // and turned down only when it is applied to a column.
  EXPECT_EQ(got[2].number, 99);
  EXPECT_EQ(got[3].key, K::Title);
  EXPECT_EQ(got[3].text, "名");
  EXPECT_EQ(got[4].key, K::WordWrap);
  // A number other than zero counts as true, so 2 sets the flag just as 1 does.
  EXPECT_TRUE(got[4].flag);
  EXPECT_TRUE(ParseColumnSpec("").empty());
  // An empty value, an unknown key and a word that is no Boolean each yield no setting at all,
  // rather than one with a default value.
  EXPECT_TRUE(ParseColumnSpec("Width=;Height=3;Checkbox=maybe").empty());
}

// The applying side of the reader's rule: Index=0 moves the column first, then 99 is refused and
// does not undo that move or push the column to the end.
TEST_F(ListFrameTest, LaterOutOfRangeIndexLeavesTheEarlierOne) {
  Make();
  TColumnEh* name = f->FindColumn("VC_NAME", false);
  f->ApplyColumnSpec(name, "Index=0;Index=99");
  EXPECT_EQ(name->Index(), 0);
}

TEST_F(ListFrameTest, FindColumnIgnoresCaseAndCreatesOnlyWhenAsked) {
  Make();
  int n = G()->Columns()->Count();
  // Comparing pointers shows that the existing column itself is returned for the lower-case name.
  // The count check below then covers both lookups made without permission to create.
  EXPECT_EQ(f->FindColumn("vc_fzr", false), G()->Columns()->Items(1));
  EXPECT_EQ(f->FindColumn("NOPE", false), nullptr);
  EXPECT_EQ(G()->Columns()->Count(), n);
  TColumnEh* c = f->FindColumn("NEW", true);
  EXPECT_EQ(G()->Columns()->Count(), n + 1);
  // n is the count before the call and positions start at zero, so index n means that the new
  // column was appended after all the others.
  EXPECT_EQ(c->Index(), n);
  EXPECT_EQ(c->Title()->Alignment(), taCenter);
}

struct LookCase {
  // The value given to the setter; the look text below is what LookField must return afterwards,
  // and the names are what KeyFieldList must hold.
  const char* value;
  const char* look;
  std::vector<std::string> keys;
};

// SetLookField keeps two results: the text with its separators unified to ";" and trimmed at the
// ends, and the key names split from it. "  ;A;B;  " loses its outer blanks and separators, giving
// "A;B" and the names A and B.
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
    // Empty entries are skipped, so the comparison covers just the usable names and their order.
    for (int i = 0; i < f->KeyFieldList->Count(); ++i)
      if (!(*f->KeyFieldList)[i].empty()) got.push_back((*f->KeyFieldList)[i]);
    EXPECT_EQ(got, c.keys);
  }
  f->SetLookField("   ");  // empty after trimming: the key list is left as it was
  EXPECT_EQ(f->LookField(), QString());
  // The single entry left is "ID" from the last case in the table. A new case added after it with
  // another number of names would change this count.
  EXPECT_EQ(f->KeyFieldList->Count(), 1);
}

// ---- components ----

TEST_F(ListFrameTest, LayoutComponentsAndInitialStates) {
  Make();
  for (const char* name : {"DBGridEh1", "PopupMenu1", "ActionList1", "ImageList", "acAdd", "acFind", "NacOpen",
                           "Nac_SepCheck", "NacFind"})
    EXPECT_NE(f->FindComponent(name), nullptr) << name;
  // Each item is flattened to "name=caption", with "(hidden)" added where it applies, so one
  // comparison checks order, captions and visibility together. The string vector also prints
  // readably on a mismatch.
  std::vector<std::string> menu;
  for (int i = 0; i < f->PopupMenu1->Items()->Count(); ++i) {
    TMenuItem* m = f->PopupMenu1->Items()->Items(i);
    menu.push_back(m->objectName().toStdString() + "=" + m->Caption().toStdString() + (m->Visible() ? "" : "(hidden)"));
  }
  EXPECT_EQ(menu, (std::vector<std::string>{"NacOpen=查看(hidden)", "NacVerify=复核(hidden)", "Nac_Sep1=-(hidden)",
                                            "NacAdd=新建", "NacEdit=编辑", "NacDel=删除", "NacUndo=撤回(hidden)",
                                            "Nac_SepCheck=-", "NacUnVerify=取消复核(hidden)", "Nac_Sep2=-",
                                            "NacRefresh=刷新", "NacFind=查找"}));
  // The open item is the default one although it starts hidden; a double click on a row runs the
  // default item, so this is what makes it open a record.
  EXPECT_TRUE(f->NacOpen->Default());
  EXPECT_EQ(f->NacEdit->ShortCut(), VK_F2);
  EXPECT_EQ(f->acFind->ShortCut(), scCtrl | 'F');
  EXPECT_EQ(f->acAdd->ShortCut(), VK_INSERT);
  EXPECT_EQ(f->acRefresh->Hint(), QString("刷新"));
  EXPECT_EQ(f->acUnVerify->ImageIndex(), 2);
  // Verify starts disabled, which is why executing the action in the record-action test runs
  // nothing there.
  EXPECT_FALSE(f->acVerify->Enabled());
  EXPECT_EQ(f->ImageList->Count(), 31);
  EXPECT_EQ(f->ImageList->Width(), 36);
  EXPECT_FALSE(f->MultiSelect());
  // The mode set is not empty even though verification is off, so switching verification on later
  // has a mode to work with.
  EXPECT_EQ(f->VerifyModes(), TVerifyModes{vmUnVerify});
  EXPECT_EQ(f->SelectAnchor, -1);
  // Read by name through Qt's property system, which covers the declared properties and not just
  // the C++ getters.
  EXPECT_EQ(f->property("LookField").toString(), QString("L_ZTBH;VC_FZR"));
  EXPECT_TRUE(f->property("FindEnabled").toBool());
}

// ---- reload ----

class ListFrameReloadTest : public ListFrameTest, public ::testing::WithParamInterface<bool> {};

// Follows one frame through five reloads, each depending on the row the one before left current.
// The order of the steps is therefore part of the test, and the same path must hold for both kinds
// of dataset.
TEST_P(ListFrameReloadTest, RowPositioningAfterReloads) {
  Make(GetParam());
  f->RefreshList();
  ASSERT_TRUE(f->Data()->Active());
  EXPECT_EQ(f->Data()->RecNo(), 1);
  f->Data()->SetRecNo(4);
  f->RefreshList();  // the former row, by its key
  EXPECT_EQ(f->Data()->RecNo(), 4);
  // The stored key is "u6", so a match on "U6" moves to record 6; if case mattered, the key would
  // not be found and record 4 would stay current.
  f->RefreshList(Key(6, "U6"));  // text compared without regard to case
  EXPECT_EQ(f->Data()->RecNo(), 6);

  // The key is gone: the former record number, limited to the new count.
  f->Data()->SetRecNo(8);
  // Removes row 8 from the source before its key is asked for. The former record number 8 is then
  // limited to the new count, which gives 7.
  f->rows.pop_back();
  f->RefreshList(Key(8, "u8"));
  EXPECT_EQ(f->Data()->RecordCount(), 7);
  EXPECT_EQ(f->Data()->RecNo(), 7);
  // A Null key takes the current row's.
  f->Data()->SetRecNo(2);
  f->RefreshList(Variant::Null());
  EXPECT_EQ(f->Data()->RecNo(), 2);
  // One handler call for each of the five RefreshList calls above: finding the row again must not
  // fetch the data a second time.
  EXPECT_EQ(f->refreshes, 5);
}

// With no look field set there is no key to find rows by, so the first reload adopts the dataset's
// first field. With that single field the key compares equal to the plain value 1, not to a list
// of values.
TEST_P(ListFrameReloadTest, FirstReloadTakesFirstFieldAsLookField) {
  Make(GetParam());
  f->SetLookField("");
  f->RefreshList();
  EXPECT_EQ(f->LookField(), QString("L_ZTBH"));
  EXPECT_EQ(f->GetCurrentNodeID(), Variant(1));
}

// Reloading changes the cursor and disables the dataset's controls before the handler runs. Both
// must be undone on the exception path too, or the application would keep the hourglass and the
// grid would stop following the dataset.
TEST_P(ListFrameReloadTest, FailingHandlerStillRestoresCursorAndControls) {
  Make(GetParam());
  f->RefreshList();
  // Taken before the failure, so the later checks can ask this very dataset whether its controls
  // are enabled and whether it is still attached.
  TDataSet* ds = f->Data();
  Application()->SetCursor(crDefault);
  f->failRefresh = true;
  EXPECT_THROW(f->RefreshList(), std::runtime_error);
  EXPECT_EQ(Application()->Cursor(), crDefault);
  EXPECT_FALSE(ds->ControlsDisabled());
  // Without a handler nothing happens at all.
  f->OnRefresh.Clear();
  f->RefreshList();
  EXPECT_EQ(f->dsData->DataSet(), ds);
}

// Runs the reload tests twice, with the parameter passed to Make: false gives the runs named ADO,
// true those named Memory.
INSTANTIATE_TEST_SUITE_P(Datasets, ListFrameReloadTest, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "Memory" : "ADO"; });

// Replaces the fixture's handler with one that notes the cursor while it runs, the only moment at
// which the hourglass can be observed from outside.
TEST_F(ListFrameTest, HourglassDuringReload) {
  Make();
  std::vector<int> seen;
  f->OnRefresh = TRefreshEvent(f.get(), [&](TDataSet*& ds) {
                                 seen.push_back(Application()->Cursor());
                                 // The handler hands its dataset to the frame through the
                                 // reference parameter; the frame then shows whatever the handler
                                 // put there.
                                 ds = &f->ado;
                                 f->ado.SetRecordset(ReadRecordsetXml(RowsXml(f->rows)));
                               });
  // An arrow instead of the default cursor shows that the reload puts back the cursor it found and
  // does not simply reset it to the default.
  Application()->SetCursor(crArrow);
  f->RefreshList();
  EXPECT_EQ(seen, std::vector<int>{crHourGlass});
  EXPECT_EQ(Application()->Cursor(), crArrow);
  // The cursor belongs to the application, not to the frame, so it is put back here for whatever
  // runs next.
  Application()->SetCursor(crDefault);
}

TEST_F(ListFrameTest, SortTextCarriedOverByReload) {
  Make();
  f->SetSortEnabled(true);
  f->RefreshList();
  // Sorting by the same column again reverses the direction, so two calls are needed to reach the
  // descending order.
  f->SortByColumn(G(), "VC_NAME");
  f->SortByColumn(G(), "VC_NAME");  // descending
  EXPECT_EQ(f->ado.Sort(), "VC_NAME DESC");
  f->RefreshList();
  EXPECT_EQ(f->ado.Sort(), "VC_NAME DESC");
  // The marker in the title must agree with the dataset's sort text after the reload, or the grid
  // would show an order it does not have.
  EXPECT_EQ(G()->Columns()->Items(Col("VC_NAME"))->Title()->SortMarker(), smDownEh);
  // Without sorting the reload does not carry it.
  f->SetSortEnabled(false);
  f->RefreshList();
  EXPECT_EQ(f->ado.Sort(), "");
}

TEST_F(ListFrameTest, KeysFromRecordsetForWideDecimalsAndHiddenColumns) {
  Make();
  // One wide decimal, one plain string and one hidden integer. The hidden column is still present
  // in the schema, which lets the test tell a visible key field from a hidden one.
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
  // VC_X is a visible string, so the dataset's own fields are enough to build the key and the
  // recordset is not needed.
  EXPECT_FALSE(f->CheckKeyFromRecordset(&ds));
  const TFieldDef* id = ds.FindFieldDef("ID");
  ASSERT_NE(id, nullptr);
  EXPECT_TRUE(id->Hidden);
  f->SetLookField("VC_X;ID");
  // One hidden field among several is enough to make the whole key come from the recordset.
  EXPECT_TRUE(f->CheckKeyFromRecordset(&ds));
  f->SetLookField("NOPE");
  // An unknown name raises an error for this dataset instead of counting as "not needed".
  EXPECT_THROW(f->CheckKeyFromRecordset(&ds), DataSetError);
  // LookField is still "NOPE" here, so the plain false shows that the names are not looked up for
  // a memory dataset.
  EXPECT_FALSE(f->CheckKeyFromRecordset(&f->mem));
  // The key read through a clone at the dataset's position equals the dataset's own.
  f->OnRefresh = TRefreshEvent(f.get(), [&](TDataSet*& d) { d = &ds; });
  f->SetLookField("N_KEY;VC_X");
  f->RefreshList();
  ds.SetRecNo(2);
  // The switch is set by hand in both directions at the same record, so the two ways of reading
  // the key can be compared directly. They must agree, because a key read one way may be searched
  // for after being read the other way.
  f->KeyFromRecordset = true;
  Variant viaClone = f->GetCurrentNodeID();
  f->KeyFromRecordset = false;
  EXPECT_EQ(viaClone, f->GetCurrentNodeID());
  // Element 1 belongs to the second look field, VC_X, and record 2 holds "b". This rules out that
  // both ways agree on the wrong row.
  EXPECT_EQ(viaClone[1], Variant("b"));
  // The dataset is a local of this test and is destroyed before the fixture's frame, so it has to
  // be detached first or the frame would be left pointing at a dead object.
  f->dsData->SetDataSet(nullptr);
}

// ---- record actions ----

TEST_F(ListFrameTest, ExecuteRulesAndReloads) {
  Make();
  std::vector<std::string> log;
  // Builds handlers that log their name and the first key value. They return true, which tells the
  // frame that something changed and a reload is due. The name is captured by value because the
  // handler outlives this call.
  auto rec = [&](const char* what) {
    return TEditNodeEvent(f.get(), [&log, what](const Variant& k) {
                            log.push_back(std::string(what) + " " + (k.IsNull() ? "Null" : k[0].ToString()));
                            return true;
                          });
  };
  f->OnEditNode = rec("edit");
  f->OnDelNode = rec("del");
  f->OnVerifyNode = rec("verify");
  // Goes through the setter because assigning this handler also shows the open action and its
  // separator, which are hidden at first.
  f->SetOnOpenNode(rec("open"));
  EXPECT_TRUE(f->acOpen->Visible());
  EXPECT_TRUE(f->Nac_Sep1->Visible());
  f->OnAddNode = TAddNodeEvent(f.get(), [&](Variant& k) {
                                 log.push_back("add");
                                 // The key written through the reference names the new record, and
                                 // the reload that follows moves from record 3 to record 5.
                                 k = Key(5, "u5");
                                 return true;
                               });
  f->RefreshList();
  f->Data()->SetRecNo(3);
  f->acEdit->Execute();
  f->acOpen->Execute();
  f->acAdd->Execute();
  EXPECT_EQ(f->Data()->RecNo(), 5);  // moved to the key the handler wrote
  // The handler only logs and removes nothing, so row 5 is still there after the reload and the
  // verify call below reports 5 as well.
  f->acDel->Execute();
  f->acVerify->Execute();  // disabled as laid out: nothing runs
  // Calling the handler method directly goes past the action's Enabled check, which is what
  // separates this line from the one above.
  f->acVerifyExecute(f->acVerify);
  EXPECT_EQ(log, (std::vector<std::string>{"edit 3", "open 3", "add", "del 5", "verify 5"}));

  // With ticks on and nothing ticked: view and edit act on the current row when run directly,
  // but their update keeps them disabled; delete and verify do nothing.
  log.clear();
  f->SetMultiSelect(true);
  f->SelectedList->Clear();
  // The handlers are called without a sender, so their rules depend on the frame's state alone.
  f->acEditExecute(nullptr);
  f->acOpenExecute(nullptr);
  f->acDelExecute(nullptr);
  f->acVerifyExecute(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"edit 5", "open 5"}));
  // Runs the update handlers at once instead of waiting for the application to become idle;
  // Enabled is only up to date after this.
  Application()->UpdateActions();
  EXPECT_FALSE(f->acEdit->Enabled());
  EXPECT_FALSE(f->acOpen->Enabled());
  // Ticks row 2 while row 5 is current, so the log entry "del 2" below proves that the tick
  // decides and not the current row.
  f->SelectedList->Add(Key(2, "u2"));
  Application()->UpdateActions();
  EXPECT_TRUE(f->acEdit->Enabled());
  log.clear();
  f->acDelExecute(nullptr);  // the first ticked row
  EXPECT_EQ(log, (std::vector<std::string>{"del 2"}));
}

// Enabled states follow the data: nothing to delete or find without a dataset or, for delete,
// without rows, while adding stays possible in an empty list.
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
  // Checked without UpdateActions in between, so switching the search off must disable the action
  // at once. Switching it on is checked only after an update.
  EXPECT_FALSE(f->acFind->Enabled());
  f->SetFindEnabled(true);
  EXPECT_TRUE(f->FindEnabled());
  Application()->UpdateActions();
  EXPECT_TRUE(f->acFind->Enabled());
  f->rows.clear();
  f->RefreshList();
  Application()->UpdateActions();
  EXPECT_FALSE(f->acDel->Enabled());
  EXPECT_TRUE(f->acAdd->Enabled());
}

// The counter is never reset, so each expectation includes the clicks before it: the title adds
// nothing, the data cell and the indicator add one each. Grid column 0 is the indicator, hence the
// 1 added to the column position.
TEST_F(ListFrameTest, DoubleClickRunsTheDefaultItemOnRowsOnly) {
  Make();
  int opened = 0;
  f->SetOnOpenNode(TEditNodeEvent(f.get(), [&](const Variant&) {
                                    ++opened;
                                    return true;
                                  }));
  f->RefreshList();
  DoubleClick(1 + Col("VC_NAME"), 0);  // title row
  EXPECT_EQ(opened, 0);
  DoubleClick(1 + Col("VC_NAME"), 3);
  EXPECT_EQ(opened, 1);
  DoubleClick(0, 2);  // indicator of a data row
  EXPECT_EQ(opened, 2);
}

// Covers the two halves of the handler contract: a return value of true reloads even when no key
// was written, while false leaves the list as it is.
TEST_F(ListFrameTest, AddWithoutKeyStaysAndEditAsDefaultItem) {
  Make();
  std::vector<std::string> log;
  f->OnAddNode = TAddNodeEvent(f.get(), [&](Variant&) { return true; });
  f->OnEditNode = TEditNodeEvent(f.get(), [&](const Variant& k) {
                                   log.push_back("edit " + k[0].ToString());
                                   return false;  // nothing changed: no reload
                                 });
  f->RefreshList();
  f->Data()->SetRecNo(4);
  // The starting count, so the checks measure just the reloads caused by the two actions and not
  // the first one.
  int before = f->refreshes;
  f->acAdd->Execute();
  EXPECT_EQ(f->refreshes, before + 1);
  EXPECT_EQ(f->Data()->RecNo(), 4);  // the former row, by its key
  // With the edit item as the default one, a double click edits.
  f->NacOpen->SetDefault(false);
  // Moving the default mark redirects the double click, which shows that it looks up the default
  // menu item and is not tied to opening.
  f->NacEdit->SetDefault(true);
  DoubleClick(1 + Col("VC_NAME"), 2);
  EXPECT_EQ(log, std::vector<std::string>{"edit 2"});
  EXPECT_EQ(f->refreshes, before + 1);
}

// The column stores a number but shows a picked text: in row 2 the value 2 maps to the second
// entry, "二号". The copy must take what the cell shows, not the stored 2.
TEST_F(ListFrameTest, CtrlCCopiesTheCellDisplayText) {
  Make();
  TColumnEh* c = f->FindColumn("L_ZTBH", false);
  c->KeyList().SetCommaText("1,2,3");
  c->PickList().SetCommaText("一号,二号,三号");
  f->RefreshList();
  f->Data()->SetRecNo(2);
  G()->SetSelectedIndex(Col("L_ZTBH"));
  G()->setFocus();
  // Emptied first, so text left from an earlier copy cannot satisfy the check.
  Clipboard()->SetAsText("");
  int keys = 0;
  // The frame's own key handler is saved and called first inside the wrapper. The wrapper then
  // sees the key as the frame left it: still 'C' means it was passed on, whereas a swallowed key
  // would not be counted.
  TDBGridEhKeyEvent inner = G()->OnKeyDown;
  G()->OnKeyDown = TDBGridEhKeyEvent(f.get(),
                                                  [&](QObject* s, int& k, TShiftState sh) {
                                                    inner(s, k, sh);
                                                    if (k == 'C') ++keys;  // passed on unchanged
                                                  });
  QTest::keyClick(G(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard()->AsText(), QString("二号"));
  EXPECT_EQ(keys, 1);
}

TEST_F(ListFrameTest, FrameBroughtToFrontAnswersShortcutsFirst) {
  TForm form;
  // Both frames become children of the form below, and Qt deletes children with their parent, so
  // the test must not delete them.
  auto* a = new TestFrame(false);
  auto* b = new TestFrame(false);
  a->setParent(&form);
  b->setParent(&form);
  a->ActionList1->AttachToForm();
  b->ActionList1->AttachToForm();
  auto index = [&](TActionList* l) { return form.ActionLists().indexOf(l); };
  // indexOf gives -1 for a list that is not registered, so this makes sure both lists are attached
  // before their order is compared.
  ASSERT_GE(index(a->ActionList1), 0);
  ASSERT_GE(index(b->ActionList1), 0);
  b->SetZOrder(true);
  EXPECT_EQ(index(b->ActionList1), 0);
  // Bringing each frame forward in turn makes at least one of the two calls a real change,
  // whichever list was first to begin with.
  a->SetZOrder(true);
  EXPECT_EQ(index(a->ActionList1), 0);
}

// ---- the keyboard path ----

// The current row, and with it the indicator, stays in view whatever key moved it.
TEST_F(ShownRowsTest, KeysMoveTheCurrentRowAndScrollItIntoView) {
  Ready(300);
  // Each step starts where the last one ended: 1 plus 40 presses gives 41, Ctrl+End gives 300, and
  // five up gives 295. Page steps depend on the height of the view, so they only have to move.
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
  // Sets the known start, record 1, from which the record numbers in the table are counted.
  Click(1, Name());
  for (const Step& s : steps) {
    SCOPED_TRACE(QKeySequence(s.key | int(s.mods)).toString().toStdString());
    int before = f->Data()->RecNo();
    for (int i = 0; i < s.presses; ++i) Key(s.key, s.mods);
    int rec = f->Data()->RecNo();
    if (s.recNo) {
      EXPECT_EQ(rec, s.recNo);
    } else {
      EXPECT_NE(rec, before);
    }
    // CurrentRow counts from zero and RecNo from one. CellRect below counts the title as row 0, so
    // there the record number is used as it is.
    EXPECT_EQ(G()->CurrentRow(), rec - 1);
    const QRect vp = G()->viewport()->geometry();
    const QRect cell = G()->CellRect(Name() + G()->IndicatorOffset(), rec);
    EXPECT_GE(cell.top(), vp.top()) << "row " << rec << " above the view";
    EXPECT_LE(cell.bottom(), vp.bottom()) << "row " << rec << " below the view";
  }
}

// Plain Tab and Shift+Tab walk the cells; with Ctrl they hand the focus to the neighbouring
// widget. The edit fields before and after the frame give the focus somewhere to go in either
// direction.
TEST_F(ShownRowsTest, TabMovesBetweenCellsAndCtrlTabLeavesTheGrid) {
  Ready();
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
  // Keyboard focus is only reported in an active window, so without this wait the focus checks
  // could fail for reasons outside the grid.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QWidget* focus;
    // Only compared when the grid is expected to keep the focus; the Ctrl cases carry 0 as a
    // filler.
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
    // Each case starts again from the same cell with the grid focused, because the case before may
    // have moved either one. VC_FZR has a neighbour on both sides, so a step of 1 or -1 is
    // possible.
    Click(2, Col("VC_FZR"));
    G()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), G());
    int column = G()->SelectedIndex();
    QTest::keyClick(G(), Qt::Key(c.key), c.mods);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), c.focus);
    if (c.focus == G()) {
      EXPECT_EQ(G()->SelectedIndex(), column + c.columnStep);
    }
  }
  host.hide();
  // The host is a local and would delete its children when it goes, while the fixture owns the
  // frame. Taking the frame out first prevents a second deletion.
  f->setParent(nullptr);
}

// The grid leaves text and check-box cells to the frame's drawing, which paints them whole: the
// list looks exactly as when the grid draws them first (serial numbers, ticks, verification
// colours, a sorted column; also in the 3-D look, where the grid draws them again).
TEST_F(ListFrameTest, CellsLeftToTheFramesDrawingLookTheSame) {
  Make();
  f->resize(640, 300);
  f->SetSortEnabled(true);
  f->RefreshList();
  f->SortByColumn(G(), "VC_NAME");
  f->SetbShowSerialNO(true);
  f->SetMultiSelect(true);
  f->SetVerifyEnabled(true);
  f->RefreshList();
  f->SelectedList->Add(Key(2, "u2"));
  f->SelectedList->Add(Key(3, "u3"));
  // The 3-D option is added in the second pass and never removed, so the plain look has to come
  // first.
  for (bool data3D : {false, true}) {
    if (data3D) G()->SetOptionsEh(G()->OptionsEh() + dghData3D);
    // Asks for a repaint and lets it happen before grabbing, so the picture reflects the drawing
    // mode just set.
    auto shot = [this] {
      G()->viewport()->update();
      QApplication::processEvents();
      return G()->grab().toImage();
    };
    // Without this callback the two pictures would be made the same way and their equality would
    // prove nothing.
    ASSERT_TRUE(G()->OwnerPaintsWholeCell);
    const QImage left = shot();
    const auto paintsWhole = G()->OwnerPaintsWholeCell;
    // With no callback the grid draws each cell itself before the frame draws over it, which gives
    // the reference picture.
    G()->OwnerPaintsWholeCell = nullptr;
    const QImage drawnTwice = shot();
    // Put back before the comparison, so the second pass again starts with the frame's own
    // setting.
    G()->OwnerPaintsWholeCell = paintsWhole;
    EXPECT_TRUE(left == drawnTwice) << "3-D look " << data3D;
  }
}

// ---- a picture for the documentation ----

// QV_LISTFRAME_SCREENSHOT=path writes a list with verification, serial numbers, ticks and a sorted
// column to that file.
TEST_F(ListFrameTest, Screenshot) {
  const char* out = std::getenv("QV_LISTFRAME_SCREENSHOT");
  if (!out) GTEST_SKIP() << "set QV_LISTFRAME_SCREENSHOT to write the picture";
  Make();
  f->resize(640, 300);
  f->SetSortEnabled(true);
  f->RefreshList();
  // The second call turns the order round, so the picture shows a descending marker.
  f->SortByColumn(G(), "VC_NAME");
  f->SortByColumn(G(), "VC_NAME");
  f->SetbShowSerialNO(true);
  f->SetMultiSelect(true);
  f->SetVerifyEnabled(true);
  f->RefreshList();
  // Starts from an empty selection, so exactly rows 2, 3 and 6 appear ticked.
  f->SelectedList->Clear();
  f->SelectedList->Add(Key(2, "u2"));
  f->SelectedList->Add(Key(3, "u3"));
  f->SelectedList->Add(Key(6, "u6"));
  QApplication::processEvents();
  // The path comes from the environment in the local encoding, hence the conversion. The file's
  // extension selects the picture format.
  ASSERT_TRUE(f->grab().save(QString::fromLocal8Bit(out)));
}

}  // namespace
