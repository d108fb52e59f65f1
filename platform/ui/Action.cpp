/*
 * Keeps an action's state, announces changes through one signal and runs its handlers. Each action
 * enters a process-wide registry when constructed and leaves it when destroyed. Membership in an
 * action list is recorded on both sides, and SetActionList() keeps the two in step.
 */
#include "platform/ui/Action.h"

#include "platform/ui/ActionList.h"

namespace {
QList<QPointer<TAction>>& Registry() {
  static QList<QPointer<TAction>> list;
  return list;
}
}  // namespace

TAction::TAction(QObject* parent) : TComponent(parent) {
  // Clears entries whose action is gone, since a QPointer turns null by itself.
  Registry().removeAll(QPointer<TAction>());
  Registry().append(this);
  if (auto* l = qobject_cast<TActionList*>(parent)) SetActionList(l);
}

TAction::~TAction() {
  SetActionList(nullptr);
  Registry().removeAll(this);
}

const QList<QPointer<TAction>>& TAction::AllActions() { return Registry(); }

void TAction::SetCaption(const QString& c) {
  // Setting an equal value emits nothing, so an update handler may set the same state repeatedly
  // without causing refreshes; the other setters do likewise.
  if (caption_ == c) return;
  caption_ = c;
  emit Changed();
}

void TAction::SetHint(const QString& h) {
  if (hint_ == h) return;
  hint_ = h;
  emit Changed();
}

void TAction::SetImageIndex(int i) {
  if (imageIndex_ == i) return;
  imageIndex_ = i;
  emit Changed();
}

void TAction::SetShortCut(TShortCut s) {
  if (shortCut_ == s) return;
  shortCut_ = s;
  emit Changed();
}

void TAction::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  emit Changed();
}

void TAction::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  emit Changed();
}

void TAction::SetChecked(bool c) {
  if (checked_ == c) return;
  checked_ = c;
  emit Changed();
}

TActionList* TAction::ActionList() const { return list_.data(); }

void TAction::SetActionList(TActionList* l) {
  if (list_.data() == l) return;
  // Leaves the old list before joining the new one, so an action is never in two.
  if (list_) list_->actions_.removeAll(this);
  list_ = l;
  if (l) l->actions_.append(this);
}

bool TAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

bool TAction::Execute() {
  // The update handler may change enabled_, so it has to run before the test below.
  Update();
  if (!enabled_ || !OnExecute) return false;
  OnExecute(this);
  return true;
}
