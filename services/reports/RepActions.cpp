#include "services/reports/RepActions.h"


#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QStandardPaths>

#include <xlsxwriter.h>

#include "platform/data/DataSet.h"
#include "platform/data/TextCodec.h"
#include "platform/grid/DBGridEh.h"
#include "platform/os/PrivateFiles.h"
#include "services/ui/MsgBox.h"
#include "services/ui/OperatorLayout.h"

std::function<QString(const QString&)> TRepExportExcel::SaveDialogHook;
int TRepExportExcel::ProgressThreshold = 2000;
QString TRepExportExcel::LastFolder;
std::function<QString(TRepPrintAction&)> TRepPrintAction::PdfPathHook;
std::function<int(QPrintPreviewDialog&)> TRepPrintAction::PreviewHook;
int TRepPrintAction::LongPrintPages = 100;
std::function<void(QProgressDialog&)> TRepPrintAction::ProgressHook;

namespace {

// Walks the dataset's records in the grid's order by presenting each one as the current record
// (no notifications, the grid's row does not move); the former record is back afterwards.
class RecordWalk {
 public:
  explicit RecordWalk(TDataSet* ds) : ds_(ds), saved_(ds->RecNo()) {}
  ~RecordWalk() {
    try {
      if (saved_ >= 1) ds_->PresentRecord(saved_);
    } catch (...) {
    }
  }
  RecordWalk(const RecordWalk&) = delete;
  RecordWalk& operator=(const RecordWalk&) = delete;
  void Go(int recNo) { ds_->PresentRecord(recNo); }

 private:
  TDataSet* ds_;
  int saved_;
};

// A file title becomes a file name: characters that cannot stand in a name on the desktops the
// files travel to become "_", so a title taken from data never names another folder.
QString SafeFileName(QString title) {
  static const QString bad = QStringLiteral("/\\:*?\"<>|");
  for (QChar& ch : title)
    if (bad.contains(ch) || ch.unicode() < 0x20) ch = u'_';
  title = title.trimmed();
  if (title.isEmpty() || title == "." || title == "..") title = QStringLiteral("export");
  return title;
}

// The text of a cell as reported, in UTF-8: the grid's display text, or the stored value.
std::string CellUtf8(const TRepExportAction::ReportColumn& rc, bool display) {
  if (!display) return rc.field->AsString();
  if (rc.column->GetColumnType() == ctCheckboxes) {
    TColCellParamsEh p;
    rc.column->FillColCellParams(p);
    return p.CheckState == cbChecked ? std::string("√") : std::string();
  }
  return rc.column->DisplayTextUtf8();
}

QString CellText(const TRepExportAction::ReportColumn& rc, bool display) { return QString::fromStdString(CellUtf8(rc, display)); }

// The spreadsheet's limit for one cell, in UTF-16 units.
constexpr int kCellLimit = 32767;

std::string Truncated(const QString& s) { return (s.size() > kCellLimit ? s.left(kCellLimit) : s).toStdString(); }

// A cell's text as the file takes it. Valid UTF-8 within the limit goes as it is (a text's UTF-16
// length is at most its byte count): the same bytes as the trip through QString, without it. Other
// text takes that trip, which mends bad bytes and cuts at the limit; so does a leading byte-order
// mark, which the trip drops.
std::string SheetText(std::string utf8) {
  const bool bom = utf8.size() >= 3 && utf8.compare(0, 3, "\xEF\xBB\xBF") == 0;
  if (utf8.size() <= size_t(kCellLimit) && !bom && IsValidUtf8(utf8)) return utf8;
  return Truncated(QString::fromStdString(utf8));
}

}  // namespace

// ---- common part ----

TRepExportAction::TRepExportAction(QObject* owner) : TAction(owner) {}

TDBGridEh* TRepExportAction::Grid() const {
  QWidget* s = source_.data();
  if (!s) return nullptr;
  if (auto* g = qobject_cast<TDBGridEh*>(s)) return g;
  if (auto* g = s->findChild<TDBGridEh*>(QStringLiteral("DBGridEh1"))) return g;
  return s->findChild<TDBGridEh*>();
}

bool TRepExportAction::Execute() {
  Update();
  if (!Enabled()) return false;
  if (OnExecute) {
    OnExecute(this);
    return true;
  }
  Run();
  return true;
}

std::vector<TRepExportAction::ReportColumn> TRepExportAction::ReportColumns() const {
  std::vector<ReportColumn> out;
  TDBGridEh* g = Grid();
  if (!g) return out;
  for (int i = 0; i < g->Columns()->Count(); ++i) {
    TColumnEh* c = g->Columns()->Items(i);
    if (!c->Visible()) continue;
    TField* f = c->Field();
    if (!f) continue;  // the frame's own columns (ticks, serial numbers) carry no data
    int w = g->columnWidth(i);
    out.push_back({c, f, c->Title()->Caption(), w > 0 ? w : c->Width()});
  }
  return out;
}

void TRepExportAction::ShowError(const QString& caption, const QString& text) const {
  qvMsgBox(text, caption, MB_ICONSTOP);
}

// ---- spreadsheet export ----

TRepExportExcel::TRepExportExcel(QObject* owner) : TRepExportAction(owner) {
  SetCaption(QStringLiteral("导出"));
}

// The folder of the last export (this session's, else the one remembered for the operator) while
// it still exists, else the documents folder, else home: never the program's working folder.
QString TRepExportExcel::SuggestedPath() const {
  QString folder = LastFolder.isEmpty() ? layout::Value(QStringLiteral("Export/LastFolder")) : LastFolder;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  return QDir(folder).filePath(SafeFileName(FileTitle()) + QStringLiteral(".xlsx"));
}

bool TRepExportExcel::Run() {
  TDBGridEh* g = Grid();
  if (!g || !g->DataSet() || !g->DataSet()->Active()) return false;
  QString suggested = SuggestedPath();
  QString path = SaveDialogHook
                     ? SaveDialogHook(suggested)
                     : QFileDialog::getSaveFileName(g->window(), QStringLiteral("导出"), suggested,
                                                    QStringLiteral("Excel 文件 (*.xlsx)"));
  if (path.isEmpty()) return false;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
  if (ExportTo(path)) {
    LastFolder = QFileInfo(path).absolutePath();
    layout::SetValues({{QStringLiteral("Export/LastFolder"), LastFolder}});
    return true;
  }
  if (!cancelled_) ShowError(QStringLiteral("导出"), lastError_);  // the user knows they cancelled
  return false;
}

bool TRepExportExcel::ExportTo(const QString& path) {
  lastError_.clear();
  writtenPath_.clear();
  cancelled_ = false;
  TDBGridEh* g = Grid();
  TDataSet* ds = g ? g->DataSet() : nullptr;
  if (!ds || !ds->Active()) {
    lastError_ = QStringLiteral("没有可导出的数据。");
    return false;
  }
  const QString target = QFileInfo(path).absoluteFilePath();
  const QString dir = QFileInfo(target).absolutePath();
  if (!QFileInfo(dir).isDir()) {
    lastError_ = QStringLiteral("导出失败：文件夹“%1”不存在或不是文件夹。").arg(QDir::toNativeSeparators(dir));
    return false;
  }
  // Written in a private folder beside the target and renamed into place when complete; then a
  // document like any other the user makes (the umask's mode), to be handed on.
  TStagedFile staged(QFile::encodeName(target).toStdString(), TStagedFile::Kind::Document);
  if (!staged.Ok()) {
    lastError_ = QStringLiteral("导出失败：无法写入文件“%1”（%2）。")
                     .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(staged.Error().c_str()));
    return false;
  }

  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows stream to disk: memory stays flat however many rows
  options.use_zip64 = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(staged.WritePath().c_str(), &options);
  if (!wb) {
    lastError_ = QStringLiteral("导出失败：无法创建文件“%1”。").arg(QDir::toNativeSeparators(target));
    return false;
  }
  // A name the spreadsheet would refuse (too long, reserved characters) falls back to its default.
  const std::string sheet = SheetName().toStdString();
  const bool named = !sheet.empty() && workbook_validate_sheet_name(wb, sheet.c_str()) == LXW_NO_ERROR;
  lxw_worksheet* ws = workbook_add_worksheet(wb, named ? sheet.c_str() : nullptr);
  lxw_format* titleFmt = workbook_add_format(wb);
  format_set_bold(titleFmt);
  format_set_font_size(titleFmt, 14);
  format_set_align(titleFmt, LXW_ALIGN_CENTER);
  format_set_align(titleFmt, LXW_ALIGN_VERTICAL_CENTER);
  lxw_format* headFmt = workbook_add_format(wb);
  format_set_bold(headFmt);
  format_set_border(headFmt, LXW_BORDER_THIN);
  format_set_bg_color(headFmt, 0xE0E0E0);
  format_set_align(headFmt, LXW_ALIGN_CENTER);
  lxw_format* dateFmt = workbook_add_format(wb);
  format_set_num_format(dateFmt, "yyyy-mm-dd");
  lxw_format* dateTimeFmt = workbook_add_format(wb);
  format_set_num_format(dateTimeFmt, "yyyy-mm-dd hh:mm:ss");
  lxw_format* timeFmt = workbook_add_format(wb);
  format_set_num_format(timeFmt, "hh:mm:ss");

  const std::vector<ReportColumn> cols = ReportColumns();
  const int ncols = int(cols.size());
  lxw_error err = LXW_NO_ERROR;
  auto check = [&err](lxw_error e) {
    if (e != LXW_NO_ERROR && err == LXW_NO_ERROR) err = e;
  };
  // Widths in characters of the default font, from the grid's pixels.
  for (int j = 0; j < ncols; ++j) check(worksheet_set_column(ws, lxw_col_t(j), lxw_col_t(j), std::max(1.0, cols[j].width / 7.0), nullptr));

  lxw_row_t row = 0;
  if (ShowTitle() && !ReportTitle().isEmpty()) {
    std::string t = ReportTitle().toStdString();
    if (ncols > 1) check(worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(ncols - 1), t.c_str(), titleFmt));
    else check(worksheet_write_string(ws, 0, 0, t.c_str(), titleFmt));
    check(worksheet_set_row(ws, 0, 24, nullptr));
    ++row;
  }
  for (int j = 0; j < ncols; ++j) check(worksheet_write_string(ws, row, lxw_col_t(j), Truncated(cols[j].title).c_str(), headFmt));
  ++row;

  const int total = ds->RecordCount();
  std::unique_ptr<QProgressDialog> progress;
  if (total > ProgressThreshold) {
    progress = std::make_unique<QProgressDialog>(QStringLiteral("正在导出，请稍候..."), QStringLiteral("取消"), 0, total, g->window());
    progress->setWindowTitle(QStringLiteral("导出"));
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setMinimumDuration(0);
    progress->show();
  }
  bool cancelled = false;
  try {
    RecordWalk walk(ds);
    const bool display = UseDisplayText();
    std::vector<TColumnEhType> types;
    std::vector<TFieldType> fieldTypes;
    for (const ReportColumn& rc : cols) {
      types.push_back(rc.column->GetColumnType());
      fieldTypes.push_back(rc.field->DataType());
    }
    for (int rec = 1; rec <= total && err == LXW_NO_ERROR; ++rec, ++row) {
      walk.Go(rec);
      for (int j = 0; j < ncols; ++j) {
        const ReportColumn& rc = cols[j];
        Variant v = rc.field->Value();
        if (v.IsNullOrEmpty()) continue;
        const lxw_col_t cj = lxw_col_t(j);
        const TColumnEhType type = types[size_t(j)];
        const TFieldType ft = fieldTypes[size_t(j)];
        if (display && type == ctKeyPickList) {
          check(worksheet_write_string(ws, row, cj, SheetText(rc.column->DisplayTextUtf8()).c_str(), nullptr));
        } else if (display && type == ctCheckboxes) {
          TColCellParamsEh p;
          rc.column->FillColCellParams(p);
          check(worksheet_write_boolean(ws, row, cj, p.CheckState == cbChecked, nullptr));
        } else if (ft == ftBoolean) {
          check(worksheet_write_boolean(ws, row, cj, v.ToBool(), nullptr));
        } else if (IsNumericFieldType(ft) && v.IsNumeric()) {
          check(worksheet_write_number(ws, row, cj, v.ToDouble(), nullptr));
        } else if ((ft == ftDate || ft == ftDateTime || ft == ftTime) && (v.Type() == VarType::Date || v.IsNumeric())) {
          double d = v.ToDate();
          lxw_format* f = ft == ftTime ? timeFmt : (ft == ftDate || d == std::floor(d)) ? dateFmt : dateTimeFmt;
          check(worksheet_write_number(ws, row, cj, d, f));
        } else {
          check(worksheet_write_string(ws, row, cj, SheetText(CellUtf8(rc, display)).c_str(), nullptr));
        }
      }
      if (progress && rec % 500 == 0) {
        progress->setValue(rec);
        if (progress->wasCanceled()) {
          cancelled = cancelled_ = true;
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    lastError_ = QStringLiteral("导出失败：%1").arg(QString::fromStdString(e.what()));
  }
  progress.reset();

  errno = 0;
  lxw_error closed = workbook_close(wb);  // writes the file; frees the workbook in every case
  const int closeErrno = errno;
  if (err == LXW_NO_ERROR) err = closed;
  if (cancelled || !lastError_.isEmpty() || err != LXW_NO_ERROR) {
    if (cancelled) lastError_ = QStringLiteral("导出已取消。");
    else if (lastError_.isEmpty()) {
      // A failed write of the file (disk full, ...) is told in the system's words.
      QString why = closed != LXW_NO_ERROR && closeErrno != 0 ? QString::fromLocal8Bit(std::strerror(closeErrno))
                                                               : QString::fromUtf8(lxw_strerror(err));
      lastError_ = QStringLiteral("导出失败：无法写入文件“%1”（%2）。").arg(QDir::toNativeSeparators(target), why);
    }
    return false;
  }
  if (!staged.Commit()) {
    lastError_ = staged.TargetOfAnotherUser()
                     ? QStringLiteral("导出失败：目标文件“%1”属于其他用户，不能覆盖，请换一个文件名或文件夹（%2）。")
                     : QStringLiteral("导出失败：无法写入文件“%1”（%2）。");
    lastError_ = lastError_.arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(staged.Error().c_str()));
    return false;
  }
  writtenPath_ = target;
  return true;
}

// ---- printing ----

TRepPrintAction::TRepPrintAction(QObject* owner) : TRepExportAction(owner) {
  SetCaption(QStringLiteral("打印"));
}

// The CJK faces of the desktop (Noto CJK) share one glyph between an ideograph and its look-alike
// radical (高 and ⾼); the PDF writer names a shared glyph by its lowest code point, so the text
// layer would read radicals and a search for a name would find nothing. AR PL UMing, a Song face
// as 宋体 asks for, gives every character its own glyph.
QFont TRepPrintAction::PrintFont(const QFont& screenFont) {
  QFont f = screenFont;
  QStringList families{QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")};
  families << screenFont.families();
  f.setFamilies(families);
  return f;
}

struct TRepPrintAction::Layout {
  QRect page;
  QFont body, bold, titleFont;
  int rowH = 0, titleH = 0, footH = 0, perPage = 1, pages = 1, total = 0;
};

TRepPrintAction::Layout TRepPrintAction::MakeLayout(QPrinter& printer) const {
  Layout l;
  TDBGridEh* g = Grid();
  TDataSet* ds = g ? g->DataSet() : nullptr;
  const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
  l.page = paint.translated(-paint.topLeft());
  l.total = ds && ds->Active() ? ds->RecordCount() : 0;
  l.body = PrintFont(g ? g->font() : QFont());
  l.body.setPointSizeF(9);
  l.bold = l.body;
  l.bold.setBold(true);
  l.titleFont = l.body;
  l.titleFont.setPointSizeF(14);
  l.titleFont.setBold(true);
  l.rowH = int(QFontMetrics(l.body, &printer).height() * 1.5);
  l.titleH = ShowTitle() && !ReportTitle().isEmpty() ? int(QFontMetrics(l.titleFont, &printer).height() * 2) : 0;
  l.footH = l.rowH * 2;
  l.perPage = std::max(1, (l.page.height() - l.titleH - l.rowH - l.footH) / std::max(1, l.rowH));
  l.pages = std::max(1, (l.total + l.perPage - 1) / l.perPage);
  return l;
}

int TRepPrintAction::PageCount(QPrinter& printer) const { return MakeLayout(printer).pages; }

int TRepPrintAction::Print(QPrinter& printer) {
  cancelled_ = false;
  TDBGridEh* g = Grid();
  TDataSet* ds = g ? g->DataSet() : nullptr;
  const Layout l = MakeLayout(printer);
  QPainter p;
  if (!p.begin(&printer)) return 0;
  const QRect page = l.page;
  const std::vector<ReportColumn> cols = ReportColumns();
  const int total = l.total, rowH = l.rowH, titleH = l.titleH, footH = l.footH;
  const int perPage = l.perPage, pages = l.pages;
  p.setFont(l.body);

  // Grid pixels to printer pixels, shrunk when the table is wider than the page.
  double scale = printer.resolution() / 96.0;
  double totalW = 0;
  for (const ReportColumn& c : cols) totalW += c.width * scale;
  if (totalW > page.width() && totalW > 0) scale *= page.width() / totalW;
  std::vector<int> xs{0};
  for (const ReportColumn& c : cols) xs.push_back(xs.back() + std::max(1, int(c.width * scale)));
  // The table stands in the middle of the page.
  const int x0 = std::max(0, (page.width() - xs.back()) / 2);
  for (int& x : xs) x += x0;

  const QPen line(QColor(0x80, 0x80, 0x80), std::max(1, printer.resolution() / 150));
  auto align = [](TAlignment a) {
    return a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
  };
  const int pad = std::max(2, printer.resolution() / 60);

  // Laying out thousands of pages takes seconds: the operator sees how far it is and may stop.
  std::unique_ptr<QProgressDialog> progress;
  if (pages > LongPrintPages) {
    progress = std::make_unique<QProgressDialog>(QStringLiteral("正在排版打印页，请稍候..."), QStringLiteral("取消"), 0, pages,
                                                 g ? g->window() : nullptr);
    progress->setWindowTitle(QStringLiteral("打印"));
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setMinimumDuration(0);
    progress->show();
    if (ProgressHook) ProgressHook(*progress);
  }

  std::unique_ptr<RecordWalk> walk;
  if (ds && total > 0) walk = std::make_unique<RecordWalk>(ds);
  const QString printedFor = PrintedFor ? PrintedFor() : QString();
  const QString printedAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  int rec = 1;
  for (int pg = 1; pg <= pages; ++pg) {
    if (progress && (pg % 10 == 1 || pg == pages)) {
      progress->setValue(pg - 1);
      if (progress->wasCanceled()) {
        cancelled_ = true;
        break;
      }
    }
    if (pg > 1) printer.newPage();
    int y = 0;
    if (titleH) {
      p.setFont(l.titleFont);
      p.drawText(QRect(0, 0, page.width(), titleH), Qt::AlignCenter, ReportTitle());
      y = titleH;
    }
    // Column titles on every page.
    p.setFont(l.bold);
    for (size_t j = 0; j < cols.size(); ++j) {
      QRect r(xs[j], y, xs[j + 1] - xs[j], rowH);
      p.fillRect(r, QColor(0xE8, 0xE8, 0xE8));
      p.setPen(line);
      p.drawRect(r);
      p.setPen(Qt::black);
      p.drawText(r.adjusted(pad, 0, -pad, 0), Qt::AlignCenter | Qt::TextSingleLine, cols[j].title);
    }
    y += rowH;
    p.setFont(l.body);
    for (int k = 0; k < perPage && rec <= total; ++k, ++rec, y += rowH) {
      walk->Go(rec);
      for (size_t j = 0; j < cols.size(); ++j) {
        QRect r(xs[j], y, xs[j + 1] - xs[j], rowH);
        p.setPen(line);
        p.drawRect(r);
        p.setPen(Qt::black);
        p.drawText(r.adjusted(pad, 0, -pad, 0), align(cols[j].column->Alignment()) | Qt::AlignVCenter | Qt::TextSingleLine,
                   CellText(cols[j], true));
      }
    }
    // The foot says which data this is: whose store, who printed it and when, and the page.
    const QRect foot(0, page.height() - footH, page.width(), footH);
    if (!printedFor.isEmpty()) p.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, printedFor);
    p.drawText(foot, Qt::AlignCenter, QStringLiteral("第 %1 页  共 %2 页").arg(pg).arg(pages));
    p.drawText(foot, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("打印于 ") + printedAt);
  }
  p.end();
  return cancelled_ ? 0 : pages;
}

bool TRepPrintAction::PrintToPdf(const QString& path) {
  lastError_.clear();
  const QString target = QFileInfo(path).absoluteFilePath();
  if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
    lastError_ = QStringLiteral("打印失败：文件夹“%1”不存在或不是文件夹。").arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()));
    return false;
  }
  TStagedFile staged(QFile::encodeName(target).toStdString(), TStagedFile::Kind::Document);
  if (!staged.Ok()) {
    lastError_ = QStringLiteral("打印失败：无法写入文件“%1”（%2）。")
                     .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(staged.Error().c_str()));
    return false;
  }
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(staged.WritePath())));
    printer.setDocName(ReportTitle());
    if (Print(printer) == 0) {
      lastError_ = cancelled_ ? QStringLiteral("打印已取消。")
                              : QStringLiteral("打印失败：无法写入文件“%1”。").arg(QDir::toNativeSeparators(target));
      return false;
    }
  }
  if (!staged.Commit()) {
    lastError_ = staged.TargetOfAnotherUser()
                     ? QStringLiteral("打印失败：目标文件“%1”属于其他用户，不能覆盖，请换一个文件名或文件夹（%2）。")
                     : QStringLiteral("打印失败：无法写入文件“%1”（%2）。");
    lastError_ = lastError_.arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(staged.Error().c_str()));
    return false;
  }
  return true;
}

bool TRepPrintAction::Run() {
  TDBGridEh* g = Grid();
  if (!g) return false;
  if (PdfPathHook) {
    QString pdf = PdfPathHook(*this);
    if (!pdf.isEmpty()) {
      if (PrintToPdf(pdf)) {
        emit Printed(PrintedRows());
        return true;
      }
      if (!cancelled_) {
        ShowError(QStringLiteral("打印"), lastError_);
        emit PrintFailed(lastError_);
      }
      return false;
    }
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(ReportTitle());
  // A preview of thousands of pages takes a while to build: the operator decides first.
  const int pages = PageCount(printer);
  if (pages > LongPrintPages &&
      qvMsgBox(QStringLiteral("要打印的内容共 %1 页，生成打印预览需要一些时间。是否继续？").arg(pages),
               QStringLiteral("打印"), MB_ICONQUESTION | MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
    return false;
  QPrintPreviewDialog preview(&printer, g->window());
  preview.setWindowTitle(ReportTitle().isEmpty() ? QStringLiteral("打印预览") : ReportTitle());
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this, &preview](QPrinter* pr) {
    Print(*pr);
    // Cancelled while laying out: no half preview.
    if (cancelled_) QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
  });
  int result = PreviewHook ? PreviewHook(preview) : preview.exec();
  if (result != QDialog::Accepted) return false;
  emit Printed(PrintedRows());
  return true;
}

int TRepPrintAction::PrintedRows() const {
  TDBGridEh* g = Grid();
  TDataSet* ds = g ? g->DataSet() : nullptr;
  return ds && ds->Active() ? ds->RecordCount() : 0;
}
