#include "maintenance/qvZTFZRWH_Live.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTime>
#include <QTimer>

#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_History.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "services/dataaccess/DataAccess.h"

TZTFZRWHLiveView::TZTFZRWHLiveView(TFrmZTFZRWH_Container* window, int intervalMs, int spacingMs)
    : QObject(window), FWindow(window), FSpacingMs(spacingMs) {
  FTimer = new QTimer(this);
  FTimer->setInterval(intervalMs);
  connect(FTimer, &QTimer::timeout, this, [this] { Tick(); });
  FNoteTimer = new QTimer(this);
  FNoteTimer->setSingleShot(true);
  connect(FNoteTimer, &QTimer::timeout, this, [this] { SetText(QString()); });
  DataAccessOthersChanged();
  FTimer->start();
  // Keys held anywhere in the program hold the reload back.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TZTFZRWHLiveView::~TZTFZRWHLiveView() { Stop(); }

void TZTFZRWHLiveView::Stop() {
  FStopped = true;
  FTimer->stop();
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool TZTFZRWHLiveView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FWindow->Panel2 && event->type() == QEvent::Resize) Layout();
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Each key event reaches the filter once per widget it is offered to; the set counts keys.
    if (!k->isAutoRepeat()) {
      if (event->type() == QEvent::KeyPress) FKeysDown.insert(k->key());
      else FKeysDown.remove(k->key());
    }
  } else if (event->type() == QEvent::ApplicationDeactivate) {
    FKeysDown.clear();  // a release outside the program never reaches us
  }
  return QObject::eventFilter(watched, event);
}

bool TZTFZRWHLiveView::ReloadAllowed() const {
  return !(Application() && Application()->ModalDepth() > 0) && !QApplication::activeModalWidget() &&
         !QApplication::activePopupWidget() && QGuiApplication::mouseButtons() == Qt::NoButton && FKeysDown.isEmpty();
}

// The history window is read only and shows what the list shows: while it is the one window
// open, a change reloads both, so the two stay in step.
bool TZTFZRWHLiveView::OnlyHistoryOpen() const {
  TFrmZTFZRWH_History* history = OpenHistory.data();
  if (!history || !Application() || Application()->ModalDepth() != 1) return false;
  QWidget* modal = QApplication::activeModalWidget();
  return (!modal || modal == history) && !QApplication::activePopupWidget() &&
         QGuiApplication::mouseButtons() == Qt::NoButton && FKeysDown.isEmpty();
}

void TZTFZRWHLiveView::Tick() {
  if (FStopped) return;
  const bool history = OnlyHistoryOpen();
  std::vector<int32_t> accounts;
  if ((history || !(Application() && Application()->ModalDepth() > 0)) && DataAccessOthersChanged(&accounts)) {
    FPending = true;
    if (accounts.empty()) FPendingAll = true;
    for (int32_t id : accounts) FPendingAccounts.insert(id);
  }
  WatchStore();
  // However often others write, a window reloads at most once a second.
  if (FReloaded.isValid() && FReloaded.elapsed() < FSpacingMs) return;
  if (!FPending || !(history || ReloadAllowed())) return;
  FPending = false;
  FReloaded.start();
  std::vector<int32_t> changed(FPendingAccounts.begin(), FPendingAccounts.end());
  const bool all = std::exchange(FPendingAll, false);
  FPendingAccounts.clear();
  auto* list = dynamic_cast<TFram_ZTFZRWH_List*>(FWindow->CurrentFrame());
  if (!list) return;
  std::sort(changed.begin(), changed.end());
  list->ReloadKeepingPlace(all ? nullptr : &changed);
  if (history) OpenHistory->Reload();
  const int marked = int(list->LiveChanged().size());
  SetText("其他操作员修改了账套负责人，列表已更新（" + QTime::currentTime().toString("HH:mm:ss") + "）" +
          (marked > 0 ? QStringLiteral("，%1行已标出").arg(marked) : QString()));
  FNoteTimer->start(15000);
}

// The line takes what the top panel leaves right of the person filter, elided to fit; the tool
// tip holds the whole text and what the marked rows mean.
void TZTFZRWHLiveView::SetText(const QString& text) {
  FText = text;
  Layout();
}

void TZTFZRWHLiveView::Layout() {
  TLabel* label = FWindow->lblLive;
  const int left = label->Left();
  const int width = std::max(0, FWindow->Panel2->Width() - left - 8);
  label->SetWidth(width);
  label->SetCaption(QFontMetrics(label->font()).elidedText(FText, Qt::ElideRight, width));
  label->setToolTip(FText.isEmpty()
                        ? QString()
                        : FText + QStringLiteral("\n浅黄色底纹的行是其他操作员刚修改的，单击列表或刷新后不再标出"));
}

// The status line says when the store cannot be reached and when it is back; the title follows
// the host the store is connected to (a list of hosts, a fail-over).
void TZTFZRWHLiveView::WatchStore() {
  const bool reachable = DataAccessStoreReachable();
  if (reachable != FStoreReachable) {
    FStoreReachable = reachable;
    const QString at = QTime::currentTime().toString("HH:mm:ss");
    FWindow->ShowStatusMessage(reachable ? "数据库连接已恢复（" + at + "）"
                                         : "无法连接数据库服务器，正在重新连接（" + at + "）");
  }
  if (const std::string store = DataAccessStoreName(); !store.empty() && reachable) {
    const QString caption = "账套负责人维护 — " + QString::fromStdString(store);
    if (caption != FWindow->Caption()) FWindow->SetCaption(caption);
  }
}
