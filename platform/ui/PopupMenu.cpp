/*
 * Turns a tree of TMenuItem into a fresh QMenu each time a menu is shown, so the items stay the
 * lasting state and the QMenu is a throwaway copy. Popup and FillMenu first update the linked
 * actions, then run OnPopup, and only then read the items, so that changes made by either step
 * appear in the menu. BuildMenu on its own skips both steps. A chosen entry leads back to its
 * item's Click.
 */
#include "platform/ui/PopupMenu.h"

#include "platform/ui/Action.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Menu.h"

std::function<void(TPopupMenu*, QMenu*)> TPopupMenu::PopupHook;

namespace {

// Walks the whole tree, hidden items included, because an update may be what makes an item visible
// before Fill looks.
void UpdateLinkedActions(TMenuItem* item) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* c = item->Items(i);
    if (!c) continue;
    if (c->Action()) c->Action()->Update();
    UpdateLinkedActions(c);
  }
}

// Depth first: an item is tested before its children, and the first match in menu order wins.
TMenuItem* FindDefault(TMenuItem* item) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* c = item->Items(i);
    if (!c) continue;
    if (c->Default()) return c;
    if (TMenuItem* d = FindDefault(c)) return d;
  }
  return nullptr;
}

void Fill(QMenu* menu, TMenuItem* item, TImageList* images) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* c = item->Items(i);
    if (!c || !c->Visible()) continue;
    if (c->IsLine()) {
      menu->addSeparator();
      continue;
    }
    // An item with children becomes a submenu only: its own Click is never connected, and its
    // check mark and shortcut are not carried over.
    if (c->Count() > 0) {
      QMenu* sub = menu->addMenu(c->Caption());
      sub->setEnabled(c->Enabled());
      Fill(sub, c, images);
      continue;
    }
    QAction* a = menu->addAction(c->Caption());
    a->setEnabled(c->Enabled());
    if (c->Checked()) {
      // Qt ignores setChecked on an action that is not checkable, so this comes first.
      a->setCheckable(true);
      a->setChecked(true);
    }
    if (c->ShortCut()) a->setShortcut(QKeySequence(ShortCutToText(c->ShortCut())));
    a->setShortcutVisibleInContextMenu(true);
    if (c->Default()) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
    }
    if (images && c->ImageIndex() >= 0 && c->ImageIndex() < images->Count()) a->setIcon(images->Icon(c->ImageIndex()));
    // The item may be deleted while the menu is open; the guarded pointer then turns the click
    // into nothing.
    QPointer<TMenuItem> target(c);
    QObject::connect(a, &QAction::triggered, a, [target] {
      if (target) target->Click();
    });
  }
}

}  // namespace

TPopupMenu::TPopupMenu(QObject* parent) : TComponent(parent), items_(new TMenuItem(this)) {}

TPopupMenu::~TPopupMenu() = default;

TMenuItem* TPopupMenu::DefaultItem() const { return FindDefault(items_); }

std::unique_ptr<QMenu> TPopupMenu::BuildMenu() const {
  auto menu = std::make_unique<QMenu>();
  Fill(menu.get(), items_, images_.data());
  return menu;
}

void TPopupMenu::FillMenu(QMenu* menu) {
  UpdateLinkedActions(items_);
  if (OnPopup) OnPopup(this);
  Fill(menu, items_, images_.data());
}

void TPopupMenu::Popup(int x, int y) {
  UpdateLinkedActions(items_);
  if (OnPopup) OnPopup(this);
  std::unique_ptr<QMenu> menu = BuildMenu();
  if (PopupHook) PopupHook(this, menu.get());
  else menu->exec(QPoint(x, y));
  if (OnClose) OnClose(this);
}

bool TPopupMenu::IsShortCut(TShortCut sc) { return sc && items_->HandleShortCut(sc); }
