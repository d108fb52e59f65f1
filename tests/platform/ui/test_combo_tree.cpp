// Combo boxes with their message hooks, tree views with their vetoes, date-time pickers.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "platform/ui/Application.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Form.h"
#include "platform/ui/Images.h"
#include "platform/ui/TreeView.h"

namespace {

// A combo that logs and, when read-only, discards what a read-only value combo would.
class LoggingCombo : public TCustomComboBox {
 public:
  using TCustomComboBox::TCustomComboBox;
  QStringList log;
  bool readOnly = false;

 protected:
  // Each override logs before calling the base, so the entries keep the order in which the combo
  // raises its notifications.
  void Change() override {
    log << "change";
    TCustomComboBox::Change();
  }
  void Click() override {
    log << "click";
    TCustomComboBox::Click();
  }
  void DropDown() override {
    log << "dropdown";
    TCustomComboBox::DropDown();
  }
  void WndProc(TMessage& m) override {
    // Returning without the base call discards the message, so a press neither moves the selection
    // nor opens the list.
    if (readOnly && (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_KEYDOWN)) return;
    TCustomComboBox::WndProc(m);
  }
  // Handles the messages of the inner controls. The paste entries surround the base call, so they
  // hold the text before and after the insertion.
  void ComboWndProc(TMessage& m, QWidget* child) override {
    if (m.Msg == WM_PASTE) log << "paste-before:" + Text();
    // Character code 3 is what Ctrl+C produces; letting it through keeps copying possible while
    // typed text is dropped.
    if (readOnly && m.Msg == WM_CHAR && m.WParam != 3) return;
    // Up and Down would step through the items and change the value without any character being
    // typed.
    if (readOnly && m.Msg == WM_KEYDOWN && (m.WParam == VK_UP || m.WParam == VK_DOWN)) return;
    TCustomComboBox::ComboWndProc(m, child);
    if (m.Msg == WM_PASTE) log << "paste-after:" + Text();
  }
};

}  // namespace

TEST(ComboBox, UserChoiceRaisesClickAndChangeButCodeDoesNot) {
  TForm form;
  auto* cb = new LoggingCombo(&form);
  cb->SetStyle(csDropDownList);
  for (const char* s : {"甲", "乙", "丙"}) cb->Items()->Add(s);
  cb->SetItemIndex(1);
  // Setting a text that matches an item also selects it, moving the index from 1 to 2, and neither
  // this nor SetItemIndex may log anything.
  cb->SetText("丙");
  EXPECT_EQ(cb->ItemIndex(), 2);
  EXPECT_TRUE(cb->log.isEmpty());
  form.show();
  form.Activate();
  cb->setFocus();
  QTest::keyClick(cb, Qt::Key_Up);
  EXPECT_EQ(cb->ItemIndex(), 1);
  // One step up from index 2 raises click first and change second; handlers may depend on that
  // order.
  EXPECT_EQ(cb->log, (QStringList{"click", "change"}));

  cb->log.clear();
  cb->readOnly = true;
  // Without the read-only filter this key would move the index from 1 to 0, and the mouse press
  // after it would open the list.
  QTest::keyClick(cb, Qt::Key_Up);
  QTest::mouseClick(cb, Qt::LeftButton);
  EXPECT_EQ(cb->ItemIndex(), 1);
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_TRUE(cb->log.isEmpty());
}

TEST(ComboBox, EditFieldSeesCharactersAndPaste) {
  TForm form;
  auto* cb = new LoggingCombo(&form);
  cb->SetMaxLength(5);
  // Otherwise typing "a" could be completed to "alpha" and upset the text and the count of
  // changes.
  cb->SetAutoComplete(false);
  cb->Items()->Add("alpha");
  form.show();
  form.Activate();
  cb->setFocus();
  QTest::keyClicks(cb, "abcdefg");
  EXPECT_EQ(cb->Text(), "abcde");
  // Seven keys are typed, but the limit is 5: "f" and "g" are refused and raise no change.
  EXPECT_EQ(cb->log.count("change"), 5);
  EXPECT_EQ(cb->SelStart(), 5);

  // Keys without a key code (Chinese text, punctuation) are typed like any other character.
  cb->SetText("");
  for (QChar c : QString::fromUtf8("张,.")) {
    // The key code is 0 for 张, so only the event's text says which character was typed.
    QKeyEvent press(QEvent::KeyPress, c == ',' ? Qt::Key_Comma : c == '.' ? Qt::Key_Period : 0, Qt::NoModifier,
                    QString(c));
    QApplication::sendEvent(cb->lineEdit(), &press);
  }
  EXPECT_EQ(cb->Text(), QString::fromUtf8("张,."));

  cb->SetText("");
  cb->log.clear();
  QApplication::clipboard()->setText("xy");
  QTest::keyClick(cb, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(cb->Text(), "xy");
  // The change is raised inside the base call, after the old empty text was logged and before the
  // new one is.
  EXPECT_EQ(cb->log, (QStringList{"paste-before:", "change", "paste-after:xy"}));

  cb->readOnly = true;
  QTest::keyClicks(cb, "zz");
  EXPECT_EQ(cb->Text(), "xy");
  cb->lineEdit()->selectAll();
  QTest::keyClick(cb, Qt::Key_C, Qt::ControlModifier);  // copy still works
  EXPECT_EQ(QApplication::clipboard()->text(), "xy");
}

TEST(ComboBox, SortedItemsDropDownAndSelection) {
  TForm form;
  auto* cb = new LoggingCombo(&form);
  cb->SetSorted(true);
  cb->Items()->Add("c");
  cb->Items()->Add("A");
  cb->Items()->Add("b");
  EXPECT_EQ(cb->Items()->ToStringList(), (QStringList{"A", "b", "c"}));
  // The search ignores case, and the result is the sorted position: "b" was added last but stands
  // at 1.
  EXPECT_EQ(cb->Items()->IndexOf("B"), 1);
  EXPECT_EQ(cb->DropDownCount(), 8);
  cb->SetDropDownCount(16);
  EXPECT_EQ(cb->DropDownCount(), 16);
  form.show();
  cb->SetDroppedDown(true);
  EXPECT_TRUE(cb->DroppedDown());
  cb->SetDroppedDown(false);
  // Opening the list from code does raise DropDown, unlike selecting from code, while closing it
  // logs nothing.
  EXPECT_EQ(cb->log, QStringList{"dropdown"});
  cb->SetText("hello");
  cb->SetSelStart(1);
  cb->SetSelLength(3);
  // Positions count from 0, so three characters from 1 in "hello" are "ell".
  EXPECT_EQ(cb->SelText(), "ell");
}

namespace {
// module marks a node that may be selected. It starts false, so a category needs no setting to be
// refused.
class ModuleNode : public TTreeNode {
 public:
  bool module = false;
};
}  // namespace

// A tree like the navigation tree: categories cannot be selected, nothing collapses.
TEST(TreeView, VetoesKeepTheSelectionAndTheExpansion) {
  TForm form;
  auto* tv = new TTreeView(&form);
  tv->SetBounds(0, 0, 200, 200);
  tv->SetImages(TreeImages(&form));
  // Must be set before any node is added: the casts to ModuleNode here and in OnChanging are valid
  // only if the tree made its nodes with this factory.
  tv->NodeFactory = [] { return new ModuleNode; };
  QStringList log;
  // The handler answers through the bool reference; leaving it false cancels the selection before
  // OnChange is raised.
  tv->OnChanging = TEvent<QObject*, TTreeNode*, bool&>(&form,
      [&](QObject*, TTreeNode* n, bool& allow) { allow = static_cast<ModuleNode*>(n)->module; });
  tv->OnChange = TEvent<QObject*, TTreeNode*>(&form,
      [&](QObject*, TTreeNode* n) { log << n->Text(); });
  tv->OnCollapsing = TEvent<QObject*, TTreeNode*, bool&>(&form,
      [](QObject*, TTreeNode*, bool& allow) { allow = false; });

  tv->Items()->BeginUpdate();
  TTreeNode* cat = tv->Items()->AddChild(nullptr, "业务");
  cat->SetImageIndex(1);
  cat->SetSelectedIndex(1);
  auto* mod = static_cast<ModuleNode*>(tv->Items()->AddChild(cat, "账套负责人维护"));
  mod->module = true;
  // Picture 2 is for the normal state and 3 for the selected one; both are compared below as the
  // selection comes and goes.
  mod->SetImageIndex(2);
  mod->SetSelectedIndex(3);
  auto* mod2 = static_cast<ModuleNode*>(tv->Items()->AddChild(cat, "其他"));
  mod2->module = true;
  tv->FullExpand();
  tv->Items()->EndUpdate();
  EXPECT_EQ(tv->Items()->Count(), 3);
  // Index counts run through all levels: the category is 0, its first child 1 and its second 2.
  EXPECT_EQ(tv->Items()->Item(1), mod);
  EXPECT_EQ(mod->Parent(), cat);
  EXPECT_EQ(mod->Level(), 1);
  EXPECT_EQ(cat->GetFirstChild(), mod);
  EXPECT_EQ(mod->GetNextSibling(), mod2);

  // Selecting from code raises OnChange here, which is where the first of the two log entries
  // comes from.
  tv->SetSelected(mod);
  EXPECT_EQ(tv->Selected(), mod);
  EXPECT_EQ(mod->Item()->icon(0).pixmap(20, 20).toImage(), TreeImage(3).toImage());
  form.show();
  form.Activate();
  // A click on the category is refused: the module stays selected.
  QRect catRect = tv->visualItemRect(cat->Item());
  QTest::mouseClick(tv->viewport(), Qt::LeftButton, Qt::NoModifier, catRect.center());
  EXPECT_EQ(tv->Selected(), mod);
  tv->setFocus();
  // Up leads from the first module to the category, so the veto must hold for keys as well as for
  // clicks.
  QTest::keyClick(tv, Qt::Key_Up);
  EXPECT_EQ(tv->Selected(), mod);
  QTest::keyClick(tv, Qt::Key_Down);
  EXPECT_EQ(tv->Selected(), mod2);
  EXPECT_EQ(mod->Item()->icon(0).pixmap(20, 20).toImage(), TreeImage(2).toImage());
  // Neither refused attempt may add an entry, so there are just the two modules.
  EXPECT_EQ(log, (QStringList{"账套负责人维护", "其他"}));

  cat->Collapse();
  // Asks the Qt widget directly, going round the node's Collapse, so the OnCollapsing veto must
  // hold on both paths.
  tv->collapseItem(cat->Item());
  EXPECT_TRUE(cat->Expanded());

  tv->Items()->Clear();
  EXPECT_EQ(tv->Items()->Count(), 0);
  // Clearing must also reset the selection, or it would point to a deleted node.
  EXPECT_EQ(tv->Selected(), nullptr);
}

TEST(DateTimePicker, CheckboxBlankFormatAndDateValues) {
  TForm form;
  auto* p = new TDateTimePicker(&form);
  // The whole part counts days and the fraction is the time of day, so .5 is noon.
  p->SetDateTime(45000.5);  // 2023-03-15 12:00
  EXPECT_DOUBLE_EQ(p->DateTime(), 45000.5);
  EXPECT_EQ(DateTimeToQDateTime(45000.5), QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
  EXPECT_TRUE(p->Checked());  // no check box: always ticked
  p->SetShowCheckbox(true);
  p->SetChecked(false);
  EXPECT_FALSE(p->Checked());
  // A lone quote as the format shows nothing in place of the date.
  p->SetFormat("'");
  EXPECT_EQ(p->DisplayText(), "");
  p->SetFormat("");
  // The box is still unticked, yet the date shows, so the blank text above came from the format
  // and not from the box.
  EXPECT_EQ(p->DisplayText(), "2023-03-15");
  int changes = 0;
  p->OnChange = TNotifyEvent(&form, [&](QObject*) { ++changes; });
  p->SetDateTime(45001);
  // A date set from code raises no OnChange; only the user's click on the check box below brings
  // the count to 1.
  EXPECT_EQ(changes, 0);
  form.show();
  QTest::mouseClick(p->CheckBox(), Qt::LeftButton);
  EXPECT_TRUE(p->Checked());
  EXPECT_EQ(changes, 1);
}
