/*
 * Ties a list of actions to the form that encloses it, so that form can reach the list. The
 * destructor takes the list off the form and clears list_ in each action still alive.
 */
#include "platform/ui/ActionList.h"

#include "platform/ui/Action.h"
#include "platform/ui/Form.h"

TActionList::TActionList(QObject* parent) : TComponent(parent) { AttachToForm(); }

TActionList::~TActionList() {
  if (form_) form_->ActionLists().removeAll(QPointer<TActionList>(this));
  for (auto& a : actions_)
    if (a) a->list_ = nullptr;
}

QList<TAction*> TActionList::ActionsList() const {
  QList<TAction*> out;
  for (auto& a : actions_)
    if (a) out.append(a.data());
  return out;
}

TForm* TActionList::Form() const { return form_.data(); }

void TActionList::DetachFromForm() { form_ = nullptr; }

void TActionList::AttachToForm() {
  TForm* f = nullptr;
  // The nearest form above wins, so a list inside a nested form joins the inner one.
  for (QObject* p = parent(); p && !f; p = p->parent()) f = qobject_cast<TForm*>(p);
  if (f == form_.data()) return;
  if (form_) form_->ActionLists().removeAll(QPointer<TActionList>(this));
  form_ = f;
  if (f) f->ActionLists().append(this);
}

bool TActionList::IsShortCut(TShortCut sc) {
  if (!sc) return false;
  for (const QPointer<TAction>& a : QList<QPointer<TAction>>(actions_))
    if (a && a->ShortCut() == sc) return a->Execute();
  return false;
}
