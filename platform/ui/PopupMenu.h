#pragma once
// A pop-up menu: its items, the component it popped up over, OnPopup; Popup builds a QMenu from
// the items at that moment. Tests read the items, or BuildMenu's QMenu, without showing anything.

#include <functional>
#include <memory>

#include <QMenu>
#include <QPointer>

#include "platform/ui/Component.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Keys.h"

class TMenuItem;

enum TMenuAutoFlag { maAutomatic = 0, maManual, maParent };

class TPopupMenu : public TComponent {
  Q_OBJECT
 public:
  explicit TPopupMenu(QObject* parent = nullptr);
  ~TPopupMenu() override;

  TMenuItem* Items() const { return items_; }
  QObject* PopupComponent() const { return popupComponent_.data(); }
  void SetPopupComponent(QObject* c) { popupComponent_ = c; }
  TMenuAutoFlag AutoHotkeys() const { return autoHotkeys_; }
  void SetAutoHotkeys(TMenuAutoFlag f) { autoHotkeys_ = f; }
  TImageList* Images() const { return images_.data(); }
  void SetImages(TImageList* i) { images_ = i; }
  // The item of the whole menu whose Default flag is set, or nullptr.
  TMenuItem* DefaultItem() const;

  TNotifyEvent OnPopup;
  // After the menu closed, and after the item chosen in it has run.
  TNotifyEvent OnClose;

  // Runs the linked actions' updates and OnPopup, then shows the menu at screen point (x, y), or
  // hands it to the application's popup hook when one is installed.
  virtual void Popup(int x, int y);
  // The visible items as a QMenu (separators, submenus, bold default, check marks, shortcuts).
  std::unique_ptr<QMenu> BuildMenu() const;
  // Runs the linked actions' updates and OnPopup, then adds the visible items to a menu shown by
  // someone else (a tool button's drop-down).
  void FillMenu(QMenu* menu);
  bool IsShortCut(TShortCut sc);

  // Installed by tests: receives the built menu instead of it being shown.
  static std::function<void(TPopupMenu*, QMenu*)> PopupHook;

 private:
  TMenuItem* items_;
  QPointer<QObject> popupComponent_;
  QPointer<TImageList> images_;
  TMenuAutoFlag autoHotkeys_ = maAutomatic;
};
