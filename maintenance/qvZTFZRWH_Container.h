#pragma once
// The maintenance window: tool bar, account-set picker, navigation tree of business categories,
// and the list frame of the selected tree node.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QUrl>

#include "pubutils/ModuleNavigator.h"
#include "pubutils/qvPubUtils.h"
#include "platform/data/Recordset.h"
#include "platform/data/Variant.h"
#include "platform/ui/Form.h"
#include "platform/ui/TreeView.h"

class TBaseListFrame;
class TEdit;
class TImageList;
class TLabel;
class TPanel;
class TRepExportExcel;
class TRepPrintAction;
class TToolBar;
class TToolButton;
class TqvComboBook;
class TqvComboBoxValueEn;
class TSpeedButton;
class TZTFZRWHStatusLine;
class TZTFZRWHLiveView;

// The window message with which the host chooses an account set (WParam 9999, LParam its number).
constexpr unsigned WM_SELECTBOOK = 0x063A;

// A node of the navigation tree: a category (no show function) or a module with its list frame.
class TYwlbNode : public TTreeNode {
 public:
  using TTreeNode::TTreeNode;
  int32_t ModuleParam = 0;
  TShowListFunc ShowFunc = nullptr;
  QPointer<TBaseListFrame> ListFrame;
};

class TFrmZTFZRWH_Container : public TForm, public IModuleNavigator {
  Q_OBJECT
  Q_INTERFACES(IModuleNavigator)

 public:
  explicit TFrmZTFZRWH_Container(QObject* AOwner = nullptr);
  ~TFrmZTFZRWH_Container() override;

  TToolBar* ToolBar1 = nullptr;
  TToolButton* BtnOpen = nullptr;
  TToolButton* btn1 = nullptr;
  TToolButton* btnAdd = nullptr;
  TToolButton* btnEdit = nullptr;
  TToolButton* btnSetPerson = nullptr;  // one person for the ticked rows
  TToolButton* btnDel = nullptr;
  TToolButton* btn2 = nullptr;
  TToolButton* btnRefresh = nullptr;
  TToolButton* btnHistory = nullptr;
  TToolButton* btnExcel = nullptr;
  TToolButton* btnPrint = nullptr;
  TToolButton* btnImport = nullptr;
  TToolButton* btnHandover = nullptr;
  TToolButton* btn3 = nullptr;
  TToolButton* btnClose = nullptr;
  TPanel* Panel2 = nullptr;
  TLabel* lblZTBH = nullptr;
  TqvComboBook* cbztbh = nullptr;
  TLabel* lblLive = nullptr;  // says briefly that other operators changed rows
  TLabel* lblFZR = nullptr;
  TqvComboBoxValueEn* cbFZR = nullptr;  // the person filter over the loaded rows; empty: everyone
  TLabel* lblFind = nullptr;
  TEdit* edFind = nullptr;  // the quick filter over the loaded rows: number, name, pinyin, person
  TPanel* Panel1 = nullptr;
  TPanel* Panel3 = nullptr;
  TLabel* Label1 = nullptr;
  TTreeView* tvYwlb = nullptr;
  TImageList* ImageList = nullptr;
  TImageList* ilTreeView = nullptr;
  TPanel* pnlStatus = nullptr;     // the status line at the bottom
  TLabel* lblCounts = nullptr;     // rows shown, loaded and ticked
  TLabel* lblMessage = nullptr;    // the word after the last save, delete, export or import
  TSpeedButton* btnOpenFile = nullptr;  // opens the file the message names

  int32_t FFormGrant = 0;
  TRepPrintAction* actReportPrint = nullptr;
  TRepExportExcel* actExportExcel = nullptr;

  // IModuleNavigator
  QWidget* GetNavigatorPanel() override;
  void BuildNavigatorTree() override;

  void FormCreate(QObject* Sender);
  void tvYwlbChanging(QObject* Sender, TTreeNode* Node, bool& AllowChange);
  void tvYwlbChange(QObject* Sender, TTreeNode* Node);
  void tvYwlbCollapsing(QObject* Sender, TTreeNode* Node, bool& AllowCollapse);
  void cbztbhChange(QObject* Sender);
  void ParamEdtChange(QObject* Sender);

  void acOpenUpdate(QObject* Sender);
  void acAddUpdate(QObject* Sender);
  void acEditUpdate(QObject* Sender);
  void acDelUpdate(QObject* Sender);
  void acSetPersonUpdate(QObject* Sender);
  void acReportUpdate(QObject* Sender);
  void ListSelects(QObject* Sender, Variant& ASelects, const QString& act);

  static bool GetListParams(void* AUserData, std::string& AParams);
  std::string GetAccountName(int32_t AAccountID);

  TYwlbNode* AddModuleNode(const QString& APath, const QString& ACaption, int32_t AParam, TShowListFunc AFunc);
  TYwlbNode* FindCategoryNode(const QString& AText, TYwlbNode* AParent);

  // The list frame of the selected node, or nullptr.
  TBaseListFrame* CurrentFrame() const;

  // Shows the rows of one person only (a user code; empty: everyone) among the loaded rows of the
  // current frame; ticks on rows it hides are dropped and the status line says how many.
  void SetPersonFilter(const QString& code);
  QString PersonFilter() const { return FPersonFilter; }
  void cbFZRChange(QObject* Sender);
  // Shows the rows whose account-set number or name (also its pinyin) or person holds the text,
  // with the person filter; ticks on rows it hides are dropped as there. Empty: no narrowing.
  void SetQuickFilter(const QString& text);
  QString QuickFilter() const { return FQuickFilter; }

  // The status line: a short message (with the file it names, which 打开 then opens), and the
  // counts, which follow the current frame by themselves.
  void ShowStatusMessage(const QString& text, const QString& file = QString());
  QString StatusCounts() const;
  QString StatusMessage() const;
  QString StatusFile() const;
  void UpdateStatusCounts();
  void btnOpenFileClick(QObject* Sender);
  // Opens a file with the desktop's program; tests set it. Unset, QDesktopServices opens it.
  static std::function<bool(const QUrl&)> OpenUrlHook;

  void Dispatch(TMessage& m) override;
  // WM_SELECTBOOK's account set.
  void SelectBook(const QString& code);

  // The live view: looks for other operators' changes while idle and reloads the list after them
  // once no dialog is open and no mouse button or key is held.
  static constexpr int kLiveIntervalMs = 400;
  static constexpr int kLiveSpacingMs = 1000;  // the least time between two reloads of the live view
  void LiveTick();
  bool LiveReloadAllowed() const;
  bool OnlyHistoryOpen() const;
  void SetLiveText(const QString& text);
  QString LiveText() const;
  bool LivePending() const;

 private:
  void BuildComponents();
  void SetUpKeyboard();
  void AlignNavigatorHeader();
  TToolButton* AddButton(const QString& name, const QString& caption, int image);
  TToolButton* AddSeparator(const QString& name);
  void FillPersonCombo(TBaseListFrame* frame);
  void ApplyFilters(TBaseListFrame* frame);

  TYwlbNode* FFirstModuleNode = nullptr;
  bool FDestroying = false;
  std::unique_ptr<TZTFZRWHLiveView> FLive;
  QString FPersonFilter;
  QString FQuickFilter;
  std::unique_ptr<TZTFZRWHStatusLine> FStatus;
  // The number WM_SELECTBOOK asked for when the picker offers no such account set.
  QString FUnofferedBook;
  bool FSelectingBook = false;
};
