/*
 * Manages a tree of menu items that take their properties from a linked action until they are set
 * on the item. Insert() and Remove() keep items_ and the child's parentItem_ in agreement.
 * HandleShortCut() searches down the tree and ends in Click().
 */
#include "platform/ui/Menu.h"

#include "platform/ui/Action.h"
#include "platform/ui/PopupMenu.h"

QString StripHotkey(const QString& caption) {
  QString out;
  for (int i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // A doubled ampersand stands for a real one and single ones are dropped: "Save && &Exit"
      // gives "Save & Exit".
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

TMenuItem::TMenuItem(QObject* parent) : TComponent(parent) {}

TMenuItem::~TMenuItem() {
  // Children lose their link first, so one destroyed later does not reach back into this list.
  for (auto& c : items_)
    if (c) c->parentItem_ = nullptr;
  if (parentItem_) parentItem_->items_.removeAll(QPointer<TMenuItem>(this));
}

// The item's own value counts once its setter has run or while no action is linked. The six pairs
// below work the same way.
QString TMenuItem::Caption() const { return ownCaption_ || !action_ ? caption_ : action_->Caption(); }
void TMenuItem::SetCaption(const QString& c) {
  caption_ = c;
  ownCaption_ = true;
}
QString TMenuItem::Hint() const { return ownHint_ || !action_ ? hint_ : action_->Hint(); }
void TMenuItem::SetHint(const QString& h) {
  hint_ = h;
  ownHint_ = true;
}
bool TMenuItem::Enabled() const { return ownEnabled_ || !action_ ? enabled_ : action_->Enabled(); }
void TMenuItem::SetEnabled(bool e) {
  enabled_ = e;
  ownEnabled_ = true;
}
bool TMenuItem::Visible() const { return ownVisible_ || !action_ ? visible_ : action_->Visible(); }
void TMenuItem::SetVisible(bool v) {
  visible_ = v;
  ownVisible_ = true;
}
bool TMenuItem::Checked() const { return ownChecked_ || !action_ ? checked_ : action_->Checked(); }
void TMenuItem::SetChecked(bool c) {
  checked_ = c;
  ownChecked_ = true;
}
TShortCut TMenuItem::ShortCut() const { return ownShortCut_ || !action_ ? shortCut_ : action_->ShortCut(); }
void TMenuItem::SetShortCut(TShortCut s) {
  shortCut_ = s;
  ownShortCut_ = true;
}
int TMenuItem::ImageIndex() const { return ownImage_ || !action_ ? imageIndex_ : action_->ImageIndex(); }
void TMenuItem::SetImageIndex(int i) {
  imageIndex_ = i;
  ownImage_ = true;
}

// Linking an action makes the item follow it again in every respect.
void TMenuItem::SetAction(TAction* a) {
  action_ = a;
  // With null the flags stay, and the getters return the item's stored values.
  if (a) ownCaption_ = ownHint_ = ownEnabled_ = ownVisible_ = ownChecked_ = ownShortCut_ = ownImage_ = false;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  for (int i = 0; i < items_.size(); ++i)
    if (items_[i].data() == item) return i;
  return -1;
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item || item == this) return;
  // Leaving the old menu first keeps the item from being listed twice. When it moves within one
  // menu, index counts the places after its removal.
  if (item->parentItem_) item->parentItem_->Remove(item);
  // Drops entries of destroyed items, which would otherwise shift the position.
  items_.removeAll(QPointer<TMenuItem>());
  index = std::clamp(index, 0, int(items_.size()));
  items_.insert(index, item);
  item->parentItem_ = this;
  // The item keeps its owner; only its place in the object tree follows the menu.
  QObject* owner = ::Owner(item);
  item->setParent(this);
  if (owner && ::Owner(item) != owner) ::SetOwner(item, owner);
}

void TMenuItem::Remove(TMenuItem* item) {
  int i = IndexOf(item);
  if (i < 0) return;
  // Only unlinks: the item is not deleted and its QObject parent stays.
  items_.removeAt(i);
  item->parentItem_ = nullptr;
}

void TMenuItem::Delete(int index) {
  TMenuItem* item = Items(index);
  if (!item) return;
  Remove(item);
  delete item;
}

void TMenuItem::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

TMenuItem* TMenuItem::Find(const QString& caption) const {
  // Hotkey marks and case are ignored on both sides, so "open" finds "&Open".
  QString want = StripHotkey(caption);
  for (const auto& p : items_)
    if (p && StripHotkey(p->Caption()).compare(want, Qt::CaseInsensitive) == 0) return p.data();
  return nullptr;
}

TPopupMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* top = this;
  while (top->parentItem_) top = top->parentItem_.data();
  // Null when the topmost item does not belong to a popup menu.
  return qobject_cast<TPopupMenu*>(top->parent());
}

// An own click handler wins; otherwise the linked action runs through its execute step.
void TMenuItem::Click() {
  if (OnClick) {
    OnClick(this);
    return;
  }
  if (action_) action_->Execute();
}

bool TMenuItem::HandleShortCut(TShortCut sc) {
  // Works on a copy, since a click handler may change items_ during the loop.
  for (const auto& p : QList<QPointer<TMenuItem>>(items_)) {
    if (!p) continue;
    if (p->ShortCut() == sc && p->Count() == 0) {
      // Refreshes the action first, so that Enabled() below reflects the current state.
      if (p->action_) p->action_->Update();
      // A disabled match ends the search in this submenu, but the caller's loop goes on with its
      // next item.
      if (!p->Enabled()) return false;
      p->Click();
      return true;
    }
    // A disabled submenu blocks the shortcuts of everything inside it.
    if (p->Count() > 0 && p->Enabled() && p->HandleShortCut(sc)) return true;
  }
  return false;
}
