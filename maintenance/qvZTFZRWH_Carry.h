#pragma once
// Who carries what: account sets per person over the picker's account sets, those nobody holds,
// and the changes per day of the last 30 days. A window of its own beside the maintenance window,
// counted from what the window already loaded and from one history call.

#include <array>
#include <vector>

#include <QDate>
#include <QPointer>
#include <QString>

#include "platform/data/Recordset.h"
#include "platform/data/StringList.h"
#include "platform/ui/Form.h"
#include "services/ui/qvComboBook.h"

class QLabel;
class QListWidget;
class QPrinter;
class QPushButton;
class QScrollArea;
class QWidget;
class TBarChart;
class TFram_ZTFZRWH_List;
class TFrmZTFZRWH_Container;
class TStackChart;
class TToolBar;
class TToolButton;

// The figures the window shows.
struct TCarryFigures {
  struct Person {
    QString code, name;
    int count = 0;
  };
  std::vector<Person> people;  // most account sets first, ties in pinyin order of the name
  std::vector<TAccountSet> unassigned;  // (number, name) of the account sets without a person
  int total = 0;  // the account sets counted
  QDate firstDay;  // the first of the days
  std::vector<std::array<int, 6>> days;  // per day: 新增, 修改, 删除, 导入, 移交, 撤销
};

extern const std::array<const char*, 6> kCarryKinds;
constexpr int kCarryDays = 30;

// The account sets are books (those whose numbers are in chosen; none chosen: all), the
// assignments the rows (L_ZTBH, VC_FZR; a filter on them is ignored), the users codes/names.
void CountAssignments(const std::vector<TAccountSet>& books, const QStringList& chosen, const Recordset* rows,
                      const TStringList& codes, const TStringList& names, TCarryFigures& into);
// The rows of a history answer (D_XGSJ, VC_CZLX; with L_COUNT, so many changes a row) per day
// from firstDay, for kCarryDays days.
void CountChanges(const Recordset* history, const QDate& firstDay, TCarryFigures& into);

class TFrmZTFZRWH_Carry : public TForm {
  Q_OBJECT
 public:
  explicit TFrmZTFZRWH_Carry(TFrmZTFZRWH_Container* AWindow);
  ~TFrmZTFZRWH_Carry() override;

  TToolBar* ToolBar1 = nullptr;
  TToolButton* btnPrint = nullptr;
  TToolButton* btnExcel = nullptr;
  TToolButton* btnClose = nullptr;
  QLabel* lblScope = nullptr;
  QScrollArea* sbBars = nullptr;
  TBarChart* chBars = nullptr;
  QWidget* pnlUnassigned = nullptr;
  QLabel* lblUnassigned = nullptr;
  QListWidget* lstUnassigned = nullptr;
  QPushButton* btnAddUnassigned = nullptr;
  QLabel* lblDays = nullptr;
  TStackChart* chDays = nullptr;

  const TCarryFigures& Figures() const { return FFigures; }
  // Counts again from the list as loaded now and reads the history once.
  void Redraw();
  void BarClick(int bar);
  void DayClick(int day);
  void AddUnassignedClick();
  void PrintClick(QObject* Sender);
  void ExportClick(QObject* Sender);

  // The charts as one picture (logical size; ratio: device pixels per logical pixel).
  QImage Picture(qreal ratio = 2.0) const;
  // The figures to a spreadsheet and the picture beside it (the same name, .png); false with the
  // reason in LastError(), and then neither file is left.
  bool ExportTo(const QString& xlsxPath);
  // Charts on the first page, the figures as a table after them; false with LastError().
  bool PrintTo(QPrinter& printer);
  QString LastError() const { return FLastError; }

  // When it answers a path, 打印 writes that PDF file instead of showing the preview.
  static std::function<QString()> PdfPathHook;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  TFram_ZTFZRWH_List* List() const;
  void Watch(TFram_ZTFZRWH_List* list);
  void Unwatch();
  void ShowUnassigned();
  void Status(const QString& text, const QString& file = QString());
  QStringList Chosen() const;
  std::vector<std::vector<QString>> Table() const;

  QPointer<TFrmZTFZRWH_Container> FWindow;
  QPointer<TFram_ZTFZRWH_List> FWatched;
  int FListener = 0;
  bool FRedrawPending = false;
  TCarryFigures FFigures;
  QString FLastError;
};

// Opens the window beside the maintenance window that from belongs to (or raises the one open).
TFrmZTFZRWH_Carry* ShowZTFZRCarry(QWidget* from);
