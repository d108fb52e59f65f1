#pragma once
// The maintenance window's live view: looks for other operators' changes while idle, reloads the
// list after them once no dialog is open and no mouse button or key is held, and says so on a
// line of the top panel. It also watches whether the store can be reached.

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>

class QTimer;
class TFrmZTFZRWH_Container;

class TZTFZRWHLiveView : public QObject {
 public:
  // Starts watching at once: what happened before the window opened is in its first load.
  TZTFZRWHLiveView(TFrmZTFZRWH_Container* window, int intervalMs, int spacingMs);
  ~TZTFZRWHLiveView() override;

  void Tick();
  void Stop();
  bool ReloadAllowed() const;
  bool OnlyHistoryOpen() const;
  void SetText(const QString& text);
  QString Text() const { return FText; }
  bool Pending() const { return FPending; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Layout();
  void WatchStore();

  TFrmZTFZRWH_Container* FWindow;
  int FSpacingMs;
  QString FText;
  QTimer* FTimer = nullptr;
  QTimer* FNoteTimer = nullptr;
  bool FPending = false;
  // What the looks since the last reload found: these account sets, or (FPendingAll) not known.
  bool FPendingAll = false;
  QSet<int32_t> FPendingAccounts;
  bool FStopped = false;
  QElapsedTimer FReloaded;  // since the last reload
  bool FStoreReachable = true;  // as the status line last said
  QSet<int> FKeysDown;
};
