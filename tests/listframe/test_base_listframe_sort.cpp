// Sorting by title clicks and the column menu.

#include "tests/listframe/ListFrameTestSupport.h"

namespace {

// ---- sorting by title clicks ----

TEST_F(ListFrameTest, TitleClicksSortFlipAndKeepTheRow) {
  Make();
  f->SetSortEnabled(true);
  // With these names key 2 ("c") sorts after key 3 ("a") and key 1 ("b"), so it can't remain
  // record 2 under an ascending sort. The key checks below therefore prove that the frame follows
  // the row and not the record number.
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
  // A reload fetches the rows anew, so the sort text and the current key both have to be put back
  // by the frame.
  f->RefreshList();
  EXPECT_EQ(f->ado.Sort(), "VC_FZR DESC");
  EXPECT_EQ(f->GetCurrentNodeID(), Key(2, "u2"));
  // A column without a dataset field does not sort.
  f->SetMultiSelect(true);
  // The tick column goes in at the front and shifts the data columns right, so the index taken
  // earlier no longer points at VC_NAME and must be looked up again.
  name = Col("VC_NAME");
  Click(0, Col("_Select"));
  EXPECT_EQ(f->ado.Sort(), "VC_FZR DESC");
  // A plain dataset is never sorted.
  f->SortByColumn(G(), "");
  // The check at the end covers two things at once: the call with an empty field name just above,
  // and a title click made while sorting is off. Neither may touch the sort text.
  f->SetSortEnabled(false);
  Click(0, name);
  EXPECT_EQ(f->ado.Sort(), "VC_FZR DESC");
}

// ---- the column menu ----

struct MenuProbe {
  std::unique_ptr<QMenu> menu;
  MenuProbe() {
    // The hook is a single static slot and the lambda captures this, so only one probe can be in
    // use at a time and it must stay where it was built.
    TPopupMenu::PopupHook = [this](TPopupMenu* pm, QMenu*) { menu = pm->BuildMenu(); };
  }
  ~MenuProbe() { TPopupMenu::PopupHook = nullptr; }
  QMenu* Show(TDBGridEh* g) {
    // Emptying the pointer first lets the test below tell whether the event reached the hook. It
    // also destroys the previous menu, so actions and submenus taken from an earlier call are dead
    // from here on.
    menu.reset();
    QPoint p = g->viewport()->rect().center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, g->viewport()->mapToGlobal(p));
    QApplication::sendEvent(g->viewport(), &e);
    // If sending the event built no menu, the signal is raised by hand, with the position
    // converted to the grid's coordinates. Doing it only then keeps one call to one pop-up, which
    // the tests that count OnPopup calls rely on.
    if (!menu) emit g->customContextMenuRequested(g->viewport()->mapTo(g, p));
    return menu.get();
  }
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
  f->PopupMenu1->OnPopup = TNotifyEvent(f.get(), [&](QObject*) { popups.push_back("owner"); });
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
  // The menu is built afresh here, which is why both pointers are fetched again before the tick
  // state is read.
  m = probe.Show(G());
  show = MenuProbe::Find(m, "显示");
  EXPECT_EQ(MenuProbe::Texts(show->menu()), (std::vector<std::string>{"选择*", "编号*", "负责人", "名称*"}));
  MenuProbe::Find(show->menu(), "负责人")->trigger();
  EXPECT_TRUE(f->FindColumn("VC_FZR", false)->Visible());

  // Hiding one by one: the last visible column stays.
  for (const char* caption : {"选择", "编号", "负责人", "名称"}) {
    m = probe.Show(G());
    // The first three passes hide their columns. On the fourth, 名称 is the only visible column
    // left, and its item must refuse to hide it.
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
  // One pop-up at the start, one after hiding 负责人, four in the loop, one with the submenu off and
  // one with it on again make eight.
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
  EXPECT_EQ(MenuProbe::Texts(sub), (std::vector<std::string>{"X*", "负责人*"}));
  MenuProbe::Find(sub, "X")->trigger();  // acts on the later column
  EXPECT_TRUE(f->FindColumn("L_ZTBH", false)->Visible());
  EXPECT_FALSE(f->FindColumn("VC_NAME", false)->Visible());
}

TEST_F(ListFrameTest, ColumnMenuStaysInstalledWhileSortingIsOn) {
  Make();
  int owner = 0;
  f->PopupMenu1->OnPopup = TNotifyEvent(f.get(), [&](QObject*) { ++owner; });
  f->SetSortEnabled(true);
  f->SetColVisibility(true);
  // Sorting is still on at this point, so only the submenu goes while the pop-up handler must stay
  // in place and keep forwarding.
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
  EXPECT_EQ(f->MenuItemByPath(f->PopupMenu1, "  ", true, TNotifyEvent()), nullptr);
  EXPECT_EQ(f->MenuItemByPath(nullptr, "A", true, TNotifyEvent()), nullptr);
  EXPECT_EQ(f->MenuItemByPath(f->PopupMenu1, "甲|乙", false, TNotifyEvent()), nullptr);
  int clicks = 0;
  // The path is split at "|": the missing parent 甲 is created under the menu's root, then 乙 below
  // it, and the handler goes to the last item.
  TMenuItem* m = f->MenuItemByPath(f->PopupMenu1, "甲|乙", true,
                                   TNotifyEvent(f.get(), [&](QObject*) { ++clicks; }));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ParentItem()->Caption(), QString("甲"));
  EXPECT_EQ(m->ParentItem()->ParentItem(), f->PopupMenu1->Items());
  m->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(f->MenuItemByPath(f->PopupMenu1, " 甲|乙 ", false, TNotifyEvent()), m);
}

TEST_F(ShownRowsTest, ColumnMenuHasNoItemsOfColumnsThatAreGone) {
  Ready();
  f->SetColVisibility(true);
  MenuProbe probe;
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
  // 名称 has no star because its column was hidden a few lines up and is still there; only the tick
  // column is new.
  EXPECT_EQ(items(), (std::vector<std::string>{"选择*", "编号*", "负责人*", "名称"}));
  MenuProbe::Find(MenuProbe::Find(probe.Show(G()), "显示")->menu(), "选择")->trigger();
  EXPECT_FALSE(f->FindColumn("_Select", false)->Visible());
  EXPECT_TRUE(f->FindColumn("L_ZTBH", false)->Visible());
}

}  // namespace
