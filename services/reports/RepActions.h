#pragma once
// Report actions: export the rows of a grid to a spreadsheet file, and print them through a print
// preview. Source is the grid itself or a list frame (any widget holding a grid "DBGridEh1").

#include <functional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/ui/Action.h"

class QFont;
class QPrinter;
class QPrintPreviewDialog;
class QProgressDialog;
class TColumnEh;
class TDBGridEh;
class TField;

class TRepExportAction : public TAction {
  Q_OBJECT
  Q_PROPERTY(QWidget* Source READ Source WRITE SetSource)
  Q_PROPERTY(QString ReportTitle READ ReportTitle WRITE SetReportTitle)
  Q_PROPERTY(QString FileTitle READ FileTitle WRITE SetFileTitle)
  Q_PROPERTY(bool ShowTitle READ ShowTitle WRITE SetShowTitle)

 public:
  explicit TRepExportAction(QObject* owner = nullptr);

  QWidget* Source() const { return source_.data(); }
  void SetSource(QWidget* w) { source_ = w; }
  // The grid whose rows are reported: Source when it is a grid, else its grid "DBGridEh1", else
  // its first grid; nullptr when there is none.
  TDBGridEh* Grid() const;

  QString ReportTitle() const { return reportTitle_; }
  void SetReportTitle(const QString& t) { reportTitle_ = t; }
  QString FileTitle() const { return fileTitle_; }
  void SetFileTitle(const QString& t) { fileTitle_ = t; }
  // The option switch of both actions (off by default; the callers switch it on): ReportTitle
  // stands above the table (the first spreadsheet row; the top of every printed page).
  bool ShowTitle() const { return showTitle_; }
  void SetShowTitle(bool on) { showTitle_ = on; }

  // The reason of the last failure, empty after a success.
  QString LastError() const { return lastError_; }

  // An assigned OnExecute runs instead of the report.
  bool Execute() override;

  // One reported column: a visible grid column bound to a dataset field, in grid order.
  struct ReportColumn {
    TColumnEh* column;
    TField* field;
    QString title;
    int width;  // pixels, as the grid shows it
  };
  std::vector<ReportColumn> ReportColumns() const;

 protected:
  virtual bool Run() = 0;
  // Shows a failure in the shared library's message box (style 16).
  void ShowError(const QString& caption, const QString& text) const;
  QString lastError_;

 private:
  QPointer<QWidget> source_;
  QString reportTitle_;
  QString fileTitle_;
  bool showTitle_ = false;
};

class TRepExportExcel : public TRepExportAction {
  Q_OBJECT
  Q_PROPERTY(bool UseDisplayText READ UseDisplayText WRITE SetUseDisplayText)
 public:
  explicit TRepExportExcel(QObject* owner = nullptr);

  // The export's second option switch (off by default; the callers switch it on): cells carry
  // what the grid shows (pick-list captions, ticks as TRUE/FALSE) instead of the stored values
  // (keys); numbers and dates keep their types either way.
  bool UseDisplayText() const { return useDisplayText_; }
  void SetUseDisplayText(bool on) { useDisplayText_ = on; }
  // The worksheet's name; empty: the spreadsheet's default ("Sheet1").
  QString SheetName() const { return sheetName_; }
  void SetSheetName(const QString& name) { sheetName_ = name; }

  // Asks for the file name, given the suggested path; an empty answer cancels. Unset, the save
  // dialog runs.
  static std::function<QString(const QString& suggestedPath)> SaveDialogHook;
  // Rows above which a progress window shows while exporting.
  static int ProgressThreshold;

  // The folder of the last export of this session; empty before the first.
  static QString LastFolder;
  // FileTitle + ".xlsx" in the folder of the last export, else the user's documents folder.
  QString SuggestedPath() const;
  // Writes the table to path. The file appears (or replaces a former one) only once complete;
  // false with LastError() on failure, and then nothing is left behind.
  bool ExportTo(const QString& path);
  // The file the last export wrote; empty after a failure or a cancel.
  QString WrittenPath() const { return writtenPath_; }

 protected:
  bool Run() override;

 private:
  QString writtenPath_;
  QString sheetName_;
  bool useDisplayText_ = false;
  bool cancelled_ = false;
};

// Prints what the grid shows (pick-list captions, check marks, the grid's texts).
class TRepPrintAction : public TRepExportAction {
  Q_OBJECT
 public:
  explicit TRepPrintAction(QObject* owner = nullptr);

  // When it answers a path, Execute prints straight to that PDF file instead of the preview.
  static std::function<QString(TRepPrintAction&)> PdfPathHook;
  // Runs in place of the preview dialog's exec() (the preview is set up and connected).
  static std::function<int(QPrintPreviewDialog&)> PreviewHook;
  // What the page's foot names on its left (the store and the operator), asked at each print so it
  // follows a reconnect; unset, the foot carries the page numbers and the print time only.
  std::function<QString()> PrintedFor;

  // Pages above which the preview asks first (with the page count) and laying out the pages shows
  // a progress window with 取消.
  static int LongPrintPages;
  // Runs once that progress window shows (tests act on it there).
  static std::function<void(QProgressDialog&)> ProgressHook;

  // The pages the rows take on the printer's page.
  int PageCount(QPrinter& printer) const;
  // Renders every page to the printer: title, column titles on every page, rows, page numbers.
  // Returns the number of pages; 0 when it could not paint or the operator cancelled (Cancelled()).
  int Print(QPrinter& printer);
  bool Cancelled() const { return cancelled_; }
  // The face printed text uses: one whose every glyph stands for one character, so the PDF's
  // text layer reads the real characters.
  static QFont PrintFont(const QFont& screenFont);
  // Prints to a PDF file (complete or not at all); false with LastError() on failure.
  bool PrintToPdf(const QString& path);
  int PrintedRows() const;  // the rows of the grid's dataset


 signals:
  // The rows went to the printer or the PDF file; a failed print reports its error text.
  void Printed(int rows);
  void PrintFailed(const QString& error);

 protected:
  bool Run() override;

 private:
  struct Layout;
  Layout MakeLayout(QPrinter& printer) const;
  bool cancelled_ = false;
};
