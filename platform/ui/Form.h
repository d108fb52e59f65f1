#pragma once
// A form: a top-level window (or one docked into a host panel) with caption, border style, position,
// modal showing through the application's hook, and the action lists it searches for shortcuts.

#include <functional>
#include <vector>

#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/ui/Control.h"
#include "platform/ui/Keys.h"

class TActionList;
class TButton;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };
enum TFormBorderStyle { bsNone = 0, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned = 0, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                 poMainFormCenter, poOwnerFormCenter };
enum TFormStyle { fsNormal = 0, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TCloseAction { caNone = 0, caHide, caFree, caMinimize };

class TForm : public QWidget, public TWinControl {
  Q_OBJECT
  Q_CLASSINFO("qvOwnerRoot", "1")
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
  Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
  Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
  Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)
 public:
  // The owner frees the form with itself (the application, another form); the form is a window.
  explicit TForm(QObject* owner = nullptr);
  ~TForm() override;

  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& c) { setWindowTitle(c); }

  // Outer size (frame included) vs client area.
  int Width() const override;
  int Height() const override;
  void SetBounds(int left, int top, int width, int height) override;
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }
  void SetClientWidth(int w);
  void SetClientHeight(int h);

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle b);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition p) { position_ = p; }
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle s) { formStyle_ = s; }
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool k) { keyPreview_ = k; }

  // Shows the form modally through the application's ModalHook (tests) or a local event loop.
  virtual int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int r);
  bool Modal() const { return modal_; }
  // Modal: cancel result; otherwise hides the form after OnClose allows it.
  void Close();

  QWidget* ActiveControl() const;
  void SetActiveControl(QWidget* w);

  // The action lists searched for shortcuts, in order; a frame brought to the front moves its own first.
  QList<QPointer<TActionList>>& ActionLists() { return actionLists_; }
  bool IsShortCut(TShortCut sc);

  // Docks the form into a host widget (or makes it a window again with nullptr).
  void SetParent(QWidget* parent);
  // Runs OnCreate; subclasses call it at the end of their constructors, after building the layout.
  void DoCreate();
  // Makes the form the active window at once (focus works without waiting for the window system).
  void Activate();

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TEvent<QObject*, QChar&> OnKeyPress;
  TEvent<QObject*, TCloseAction&> OnClose;

  void Dispatch(TMessage& m) override;
  int ExecModalLoop();

  // Enter and Esc in a modal form, offered by the application before and after the focused
  // control: Esc presses the Cancel button, Enter the focused push button, else the Default one.
  bool DialogKey(int vk);
  // Clicks of the form's push buttons so far, so the application can tell whether a control's own
  // handling of Enter already pressed one.
  int ButtonClicks() const { return buttonClicks_; }
  void NoteButtonClick() { ++buttonClicks_; }
  // A control that takes Enter (or Esc) itself: a multi-line edit that wants line breaks, an item
  // list of a drop-down.
  static bool WantsDialogKey(const QWidget* w, int vk);

  // The stops Ctrl+Tab and Ctrl+Shift+Tab cycle through, in order; each names the control to
  // focus (a container: its first focusable control). Empty: the keys are left to the controls.
  std::vector<std::function<QWidget*()>> FocusCycle;
  // Moves to the next (or previous) stop of FocusCycle from the focused control; false when the
  // form has no cycle or no stop can take the focus.
  bool CycleFocus(bool forward);

 protected:
  void showEvent(QShowEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void ApplyColor(const QColor& c) override;

 private:
  void PlaceOnShow();
  void ResizeClient(int w, int h);
  void ApplyPendingOuterSize();
  TFormBorderStyle borderStyle_ = bsSizeable;
  TPosition position_ = poDesigned;
  TFormStyle formStyle_ = fsNormal;
  bool keyPreview_ = false;
  bool modal_ = false;
  bool placed_ = false;
  int modalResult_ = mrNone;
  int buttonClicks_ = 0;
  QEventLoop* loop_ = nullptr;
  QPointer<QWidget> pendingActive_;
  QPointer<QWidget> opener_;  // the active window when ShowModal was called
  // An outer size set while the window system had not yet told the frame (before the first show,
  // or until the window manager has framed the window): applied once the frame is known.
  QSize pendingOuter_;
  QList<QPointer<TActionList>> actionLists_;
};

// The form a control sits in (innermost), or nullptr.
TForm* GetParentForm(const QWidget* w);
