// Title-button sorting of ADO datasets and the column show/hide submenu of the grid's menu.

#include "listframe/Base_ListFrame.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include <QSet>
#include <QStringList>

#include "platform/data/AsciiCase.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopupMenu.h"
#include "services/core/Utils.h"

namespace {
const QString kShowCaption = QStringLiteral("显示");
}

// A lookup column sorts by what it shows (the person's name, the account set's name), not by the
// key it stores; other columns by their values.
Recordset::SortCaptions TBaseListFrame::SortCaptionsOf(const TColumnEh* c) {
  if (!c) return nullptr;
  const TStringList& keys = c->KeyList();
  const TStringList& picks = c->PickList();
  const int n = std::min(keys.Count(), picks.Count());
  if (n == 0) return nullptr;
  auto m = std::make_shared<std::unordered_map<std::string, std::string>>();
  for (int i = 0; i < n; ++i) m->emplace(AsciiLower(keys[i]), picks[i]);  // the first caption of a key, as the grid shows
  return m;
}

void TBaseListFrame::SetTitleButtons(bool on) {
  FTitleButtons = on;
  TColumnsEh* cols = DBGridEh1->Columns();
  for (int i = 0; i < cols->Count(); ++i) cols->Items(i)->Title()->SetTitleButton(on);
}

void TBaseListFrame::SetSortEnabled(bool v) {
  if (v == FSortEnabled) return;
  FSortEnabled = v;
  if (v) {
    SetTitleButtons(true);
    DBGridEh1->OnTitleBtnClick = {this, &TBaseListFrame::GridTitleBtnClick};
  } else {
    SetTitleButtons(false);
    DBGridEh1->OnTitleBtnClick.Clear();
  }
}

// Sorts by the clicked column and keeps the current row current.
void TBaseListFrame::GridTitleBtnClick(QObject*, int, TColumnEh* Column) {
  if (!Column || !Column->Field()) return;
  Variant K = GetCurrentNodeID();
  SortByColumn(Column->Grid(), Column->FieldName());
  TDataSet* ds = dsData->DataSet();
  if (!K.IsNullOrEmpty() && ds && ds->Active()) LocateKey(ds, K);
}

// The markers on the titles are the only record of the direction: the clicked column flips its
// marker, another column takes the direction the last marked column had.
void TBaseListFrame::SortByColumn(QObject* Grid, const QString& FieldName) {
  if (FieldName.isEmpty() || !Grid) return;
  if (Grid->metaObject()->indexOfProperty("DataSource") < 0) return;
  auto* source = Grid->property("DataSource").value<TDataSource*>();
  if (!source) return;
  auto* ado = dynamic_cast<TADODataSet*>(source->DataSet());
  if (!ado || !ado->Active()) return;

  auto* grid = qobject_cast<TDBGridEh*>(Grid);
  const char* D = " ASC";
  if (grid) {
    TColumnsEh* cols = grid->Columns();
    for (int i = 0; i < cols->Count(); ++i) {
      TColumnEh* c = cols->Items(i);
      TSortMarkerEh m = c->Title()->SortMarker();
      if (m == smNoneEh) continue;
      if (c->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0) m = m == smUpEh ? smDownEh : smUpEh;
      D = m == smUpEh ? " ASC" : " DESC";
    }
  }
  if (grid) {
    TColumnEh* shown = nullptr;
    TColumnsEh* cols = grid->Columns();
    for (int i = 0; i < cols->Count() && !shown; ++i)
      if (cols->Items(i)->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0) shown = cols->Items(i);
    ado->SetSortCaptions(FieldName.toStdString(), SortCaptionsOf(shown));
  }
  ado->SetSort(FieldName.toStdString() + D);
  if (grid) {
    bool desc = std::string_view(D) == " DESC";
    TColumnsEh* cols = grid->Columns();
    for (int i = 0; i < cols->Count(); ++i) {
      TColumnEh* c = cols->Items(i);
      if (c->FieldName().compare(FieldName, Qt::CaseInsensitive) != 0) c->Title()->SetSortMarker(smNoneEh);
      else c->Title()->SetSortMarker(desc ? smDownEh : smUpEh);
    }
  }
}

void TBaseListFrame::SetColVisibility(bool v) {
  if (v == FColVisibility) return;
  FColVisibility = v;
  TPopupMenu* menu = DBGridEh1->PopupMenu();
  if (v) {
    if (menu && !(FPopupHooked && menu->OnPopup.BoundTo(this))) {
      SavedOnPopup = menu->OnPopup;
      menu->OnPopup = {this, &TBaseListFrame::ColumnMenuPopup};
      FPopupHooked = true;
    }
    return;
  }
  // With sorting on the handler stays installed and only forwards to the saved one.
  if (menu && !FSortEnabled) {
    menu->OnPopup = SavedOnPopup;
    FPopupHooked = false;
  }
  if (TMenuItem* item = MenuItemByPath(menu, kShowCaption, false, TNotifyEvent())) {
    TMenuItem* parent = item->ParentItem();
    int i = item->MenuIndex();
    if (parent && i > 0) {
      TMenuItem* before = parent->Items(i - 1);
      if (before && before->Caption() == QLatin1String("-")) before->SetVisible(false);
    }
    item->SetVisible(false);
  }
}

// Brings the "显示" submenu up to date with the grid's columns before the menu shows.
void TBaseListFrame::ColumnMenuPopup(QObject* Sender) {
  if (SavedOnPopup) SavedOnPopup(Sender);
  if (!FColVisibility) return;
  TPopupMenu* menu = DBGridEh1->PopupMenu();
  TMenuItem* item = MenuItemByPath(menu, kShowCaption, true, TNotifyEvent());
  if (!item) return;
  TMenuItem* top = item->ParentItem();
  int i = item->MenuIndex();
  if (top && i > 0) {
    TMenuItem* before = top->Items(i - 1);
    if (before && before->Caption() == QLatin1String("-")) {
      before->SetVisible(true);
    } else {
      auto* sep = new TMenuItem(menu);
      sep->SetCaption(QStringLiteral("-"));
      menu->Items()->Insert(i, sep);
    }
  }
  item->SetVisible(true);
  TColumnsEh* cols = DBGridEh1->Columns();
  QSet<TMenuItem*> current;
  for (int p = 0; p < cols->Count(); ++p) {
    TColumnEh* c = cols->Items(p);
    TMenuItem* sub = MenuItemByPath(menu, kShowCaption + QLatin1Char('|') + c->Title()->Caption(), true,
                                    TNotifyEvent(this, &TBaseListFrame::ColumnMenuItemClick));
    if (!sub) continue;
    sub->SetTag(p);
    sub->SetChecked(c->Visible());
    sub->SetVisible(true);
    current.insert(sub);
  }
  // Items of columns that are gone would act on whatever column took their position: hidden and
  // unbound until a column of that title comes back.
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* sub = item->Items(i);
    if (!sub || current.contains(sub)) continue;
    sub->SetVisible(false);
    sub->SetTag(-1);
  }
}

// Shows or hides the column of the clicked item; the last visible column stays.
void TBaseListFrame::ColumnMenuItemClick(QObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item || item->Tag() < 0) return;
  TPopupMenu* menu = item->GetParentMenu();
  if (!menu) return;
  auto* grid = qobject_cast<TDBGridEh*>(menu->PopupComponent());
  if (!grid || item->Tag() >= grid->Columns()->Count()) return;
  TColumnsEh* cols = grid->Columns();
  if (item->Checked()) {
    bool otherVisible = false;
    for (int i = 0; i < cols->Count() && !otherVisible; ++i)
      otherVisible = i != item->Tag() && cols->Items(i)->Visible();
    if (!otherVisible) return;
  }
  cols->Items(item->Tag())->SetVisible(!item->Checked());
}

// The item at a "|"-separated path of captions (hot-key markers and letter case ignored); with
// Create, missing items are added as last children. The last item gets Handler as its click
// handler (an empty one clears it).
TMenuItem* TBaseListFrame::MenuItemByPath(TPopupMenu* Menu, const QString& Path, bool Create,
                                          const TNotifyEvent& Handler) {
  QString path = Path.trimmed();
  if (!Menu || path.isEmpty()) return nullptr;
  const std::vector<std::string> parts = StrToArray(path.toStdString(), "|");
  if (parts.empty()) return nullptr;
  TMenuItem* current = Menu->Items();
  for (const std::string& utf8 : parts) {
    const QString part = QString::fromStdString(utf8);
    TMenuItem* child = current->Find(part);
    if (!child && Create) {
      child = new TMenuItem(Menu);
      child->SetCaption(part);
      current->Add(child);
    }
    if (!child) return nullptr;
    current = child;
  }
  current->OnClick = Handler;
  return current;
}
