#pragma once
// A list of actions; the form it sits in searches it for shortcuts.

#include <QList>
#include <QPointer>

#include "platform/ui/Component.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Keys.h"

#include "platform/ui/Action.h"
class TForm;

class TActionList : public TComponent {
  Q_OBJECT
 public:
  explicit TActionList(QObject* parent = nullptr);
  ~TActionList() override;

  int Count() const { return int(actions_.size()); }
  TAction* Actions(int i) const { return actions_.value(i).data(); }
  QList<TAction*> ActionsList() const;
  TImageList* Images() const { return images_.data(); }
  void SetImages(TImageList* i) { images_ = i; }

  // The first action with this shortcut decides: executed, true; disabled or without handler, false.
  bool IsShortCut(TShortCut sc);
  // Joins the action lists of the form that now encloses it (after the frame moved to another form).
  void AttachToForm();
  void DetachFromForm();
  TForm* Form() const;

 private:
  friend class TAction;
  QList<QPointer<TAction>> actions_;
  QPointer<TImageList> images_;
  QPointer<TForm> form_;
};
