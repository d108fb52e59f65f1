// The module's entry: opening the host's settings block at load, closing it at unload, and the
// exported functions the host calls.

#include <cstdint>
#include <cstdio>
#include <exception>

#include "module/ModuleNavigator.h"
#include "module/qvPubUtils.h"
#include "platform/ui/Application.h"

#if QV_HAVE_MAINTENANCE
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_List.h"
#else
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ui/Form.h"
#include "platform/ui/Panel.h"
#endif

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// 0 once the block is mapped; otherwise the result code the exports hand back instead of a window.
enum LoadState : int32_t { kLoaded = 0, kNoApplication = 1, kNoSettingsBlock = 2 };
int32_t gLoadState = kLoaded;

// Library start-up: the block of the shared application object. Nothing may leave a load-time
// function, so a failure is told on stderr and remembered for the exports.
__attribute__((constructor)) void ModuleAttach() {
  TApplication* app = Application();
  if (!app) {
    std::fprintf(stderr,
                 "libqvZTFZRWH.so: no application object in this process; the host must create its "
                 "application before loading the module\n");
    gLoadState = kNoApplication;
    return;
  }
  try {
    OpenGlobalMemory(app->Handle());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "libqvZTFZRWH.so: %s\n", e.what());
    gLoadState = kNoSettingsBlock;
  }
}

__attribute__((destructor)) void ModuleDetach() { CloseGlobalMemory(); }

#if !QV_HAVE_MAINTENANCE
// Stands in for the maintenance window until it is built: it offers the navigator interface, so
// the host can dock its panel and build its tree, and says what is missing.
class TFrmModulePlaceholder : public TForm, public IModuleNavigator {
  Q_OBJECT
  Q_INTERFACES(IModuleNavigator)
 public:
  explicit TFrmModulePlaceholder(QObject* owner) : TForm(owner) {
    setObjectName("FrmZTFZRWH_Container");
    SetCaption(QStringLiteral("账套负责人维护"));
    resize(1125, 529);
    panel_ = new TPanel(this);
    panel_->setObjectName("Panel1");
    panel_->setMinimumWidth(169);
    auto* nav = new QVBoxLayout(panel_);
    nav->addWidget(new QLabel(QStringLiteral("【账套负责人维护】"), panel_));
    tree_ = new QTreeWidget(panel_);
    tree_->setObjectName("tvYwlb");
    tree_->setHeaderHidden(true);
    nav->addWidget(tree_);
    auto* body = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("账套负责人维护：维护窗口尚未完成，本模块暂时只提供这个占位窗口。"), this);
    note->setObjectName("lblPlaceholder");
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    body->addWidget(panel_, 0);
    body->addWidget(note, 1);
  }
  QWidget* GetNavigatorPanel() override { return panel_; }
  void BuildNavigatorTree() override {
    tree_->clear();
    auto* node = new QTreeWidgetItem(tree_, QStringList{QStringLiteral("账套负责人维护")});
    tree_->setCurrentItem(node);
  }

 private:
  TPanel* panel_;
  QTreeWidget* tree_;
};
#endif

}  // namespace

// Creates the maintenance window, owned by the application object and not shown. The text and
// the integer are not used. resultCode (when given) reads 0 on success; after a failed load the
// window is not made and resultCode tells why (1 no application object, 2 no settings block).
QV_EXPORT QWidget* QV_STDCALL ZTFZRWH(const char16_t* text, int32_t param, int32_t* resultCode) {
  (void)text;
  (void)param;
  if (gLoadState != kLoaded) {
    if (resultCode) *resultCode = gLoadState;
    return nullptr;
  }
  if (resultCode) *resultCode = 0;
#if QV_HAVE_MAINTENANCE
  return new TFrmZTFZRWH_Container(Application());
#else
  return new TFrmModulePlaceholder(Application());
#endif
}

#if !QV_HAVE_MAINTENANCE

// Creates the responsible-person list inside parent; null until the list is built, and after a
// failed load.
QV_EXPORT TBaseListFrame* QV_STDCALL SHOW_ZTFZRWH_LIST(QWidget* parent, int32_t moduleParam, TGetParamsFunc getParams,
                                                        void* userData) {
  (void)parent;
  (void)moduleParam;
  (void)getParams;
  (void)userData;
  return nullptr;
}

#include "qvZTFZRWH.moc"
#endif
