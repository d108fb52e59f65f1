// Report actions: the spreadsheet read back from the .xlsx, the printed PDF read back as text,
// failures that leave nothing behind.

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "platform/data/DataSet.h"
#include "platform/grid/DBGridEh.h"
#include "platform/os/PrivateFiles.h"
#include "platform/ui/Application.h"
#include "services/reports/RepActions.h"

namespace {

QByteArray RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return p.readAllStandardOutput();
}

// The cells of the first sheet: "B3" -> {type, text}.
struct Cell {
  std::string type;  // "" number, "inlineStr", "s", "b"
  std::string text;
  int style = 0;
};
std::map<std::string, Cell> ReadSheet(const QString& xlsx, std::string* cols = nullptr) {
  QByteArray xml = RunTool("unzip", {"-p", xlsx, "xl/worksheets/sheet1.xml"});
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
  std::map<std::string, Cell> out;
  for (pugi::xpath_node c : doc.select_nodes("//c")) {
    pugi::xml_node n = c.node();
    Cell cell;
    cell.type = n.attribute("t").value();
    cell.style = n.attribute("s").as_int();
    cell.text = cell.type == "inlineStr" ? n.child("is").child("t").text().get() : n.child("v").text().get();
    out[n.attribute("r").value()] = cell;
  }
  if (cols) {
    for (pugi::xpath_node c : doc.select_nodes("//col"))
      *cols += std::string(c.node().attribute("min").value()) + ":" + c.node().attribute("width").value() + " ";
  }
  return out;
}

RecordsetPtr Rows(int n, const std::vector<std::string>& names = {}) {
  auto rs = Recordset::Create({{"ID", ftInteger}, {"L_ZTBH", ftInteger}, {"VC_FZR", ftWideString},
                               {"N_JE", ftFloat}, {"D_RQ", ftDate}, {"B_OK", ftBoolean}});
  for (int i = 1; i <= n; ++i) {
    Variant amount = i == 2 ? Variant::Null() : Variant(i * 1.25);
    rs->AddRow({Variant(i), Variant(i % 3 + 1), Variant(names.empty() ? "用户" + std::to_string(i) : names[size_t(i) % names.size()]), amount,
                Variant::FromDate(EncodeDate(2024, 3, i % 28 + 1)), Variant(i % 2 == 0)});
  }
  return rs;
}

// A list-frame-like widget: a grid "DBGridEh1" with a tick column, a lookup column and data columns.
struct ReportTest : ::testing::Test {
  QTemporaryDir tmp;
  TADODataSet ds;
  TDataSource src;
  std::unique_ptr<QWidget> frame;
  TDBGridEh* grid = nullptr;
  std::vector<std::string> messages;

  void Build(int rows, const std::vector<std::string>& names = {}) {
    ds.SetRecordset(Rows(rows, names));
    ds.SetSort("ID DESC");
    src.SetDataSet(&ds);
    frame = std::make_unique<QWidget>();
    frame->resize(700, 400);
    new TDBGridEh(frame.get());  // another grid of the frame, before the one reported
    grid = new TDBGridEh(frame.get());
    grid->setObjectName("DBGridEh1");
    grid->resize(700, 400);
    auto add = [&](const char* field, const char* title, int width) {
      TColumnEh* c = grid->Columns()->Add();
      c->SetFieldName(field);
      c->Title()->SetCaption(QString::fromUtf8(title));
      c->SetWidth(width);
      return c;
    };
    add("_Select", "选择", 30)->SetCheckboxes(true);
    TColumnEh* zt = add("L_ZTBH", "账套", 140);
    zt->KeyList().SetCommaText("1,2,3");
    zt->PickList().SetCommaText("基金一号,基金二号,基金三号");
    add("VC_FZR", "负责人", 120);
    add("N_JE", "金额", 70);
    add("D_RQ", "日期", 90);
    add("ID", "编号", 40)->SetVisible(false);
    grid->SetDataSource(&src);
    frame->show();
    QApplication::processEvents();
    Application()->MessageBoxHook = [this](const QString& text, const QString& caption, int style) {
      messages.push_back(caption.toStdString() + "|" + std::to_string(style) + "|" + text.toStdString());
      return IDOK;
    };
  }
  void TearDown() override {
    Application()->MessageBoxHook = nullptr;
    TRepExportExcel::SaveDialogHook = nullptr;
    TRepPrintAction::PdfPathHook = nullptr;
    TRepPrintAction::PreviewHook = nullptr;
    TRepPrintAction::LongPrintPages = 100;
    TRepPrintAction::ProgressHook = nullptr;
    TRepExportExcel::LastFolder.clear();
    frame.reset();
  }
  std::unique_ptr<TRepExportExcel> Exporter(bool switches = true) {
    auto a = std::make_unique<TRepExportExcel>(frame.get());
    a->SetSource(frame.get());
    a->SetReportTitle("账套负责人维护");
    a->SetFileTitle("账套负责人维护");
    a->SetShowTitle(switches);
    a->SetUseDisplayText(switches);
    return a;
  }
  QStringList FilesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Dirs, QDir::Name);
  }
};

TEST_F(ReportTest, ExportWritesTitleColumnTitlesAndRowsAsTheGridShowsThem) {
  Build(5);
  const int current = ds.RecNo();
  auto a = Exporter();
  QString path = tmp.filePath("out.xlsx");
  TRepExportExcel::SaveDialogHook = [&](const QString&) { return path; };
  EXPECT_TRUE(a->Execute());
  EXPECT_TRUE(messages.empty());
  std::string cols;
  auto cells = ReadSheet(path, &cols);
  // Row 1: the title; row 2: titles of the visible data columns (no tick column, no hidden one).
  EXPECT_EQ(cells["A1"].text, "账套负责人维护");
  EXPECT_EQ(cells["A2"].text, "账套");
  EXPECT_EQ(cells["B2"].text, "负责人");
  EXPECT_EQ(cells["C2"].text, "金额");
  EXPECT_EQ(cells["D2"].text, "日期");
  EXPECT_EQ(cells.count("E2"), 0u);
  // Rows in the grid's order (ID descending): ID 5 first. L_ZTBH = id % 3 + 1 -> caption.
  EXPECT_EQ(cells["A3"].text, "基金三号");   // id 5 -> 3
  EXPECT_EQ(cells["B3"].text, "用户5");
  EXPECT_EQ(cells["C3"].type, "");           // a number, not a text
  EXPECT_EQ(cells["C3"].text, "6.25");
  EXPECT_EQ(cells["D3"].type, "");           // a date is a number with a date format
  EXPECT_EQ(cells["D3"].text, std::to_string(int(EncodeDate(2024, 3, 6))));
  EXPECT_NE(cells["D3"].style, 0);
  EXPECT_EQ(cells["A6"].text, "基金三号");   // id 2 -> 3
  EXPECT_EQ(cells.count("C6"), 0u);          // Null stays empty
  EXPECT_EQ(cells["B7"].text, "用户1");
  EXPECT_EQ(cells.count("A8"), 0u);
  QByteArray styles = RunTool("unzip", {"-p", path, "xl/styles.xml"});
  EXPECT_TRUE(styles.contains("formatCode=\"yyyy-mm-dd\""));
  // Widths follow the grid's pixels (about seven per character).
  EXPECT_NE(cols.find("1:20."), std::string::npos) << cols;  // 140 px
  EXPECT_NE(cols.find("2:17."), std::string::npos) << cols;  // 120 px
  // The grid's row did not move.
  EXPECT_EQ(ds.RecNo(), current);
}

// A cell's text goes into the file as the grid holds it when it is sound UTF-8 within the
// spreadsheet's limit of 32,767 characters; bytes that are not UTF-8 are mended, a leading
// byte-order mark dropped, and a longer text cut at the limit (counted in UTF-16 units).
TEST_F(ReportTest, CellTextsAreKeptMendedOrCutAtTheLimit) {
  std::string han;
  for (int i = 0; i < 20000; ++i) han += "基";  // 60,000 bytes, 20,000 characters: not cut
  const std::vector<std::string> names = {"普通的名字", "ab\xFF" "cd", "\xEF\xBB\xBF" "x", std::string(40000, 'a'), han};
  Build(5, names);
  auto a = Exporter();
  QString path = tmp.filePath("texts.xlsx");
  ASSERT_TRUE(a->ExportTo(path)) << a->LastError().toStdString();
  auto cells = ReadSheet(path);
  // Rows in ID descending order; ID i holds names[i % 5].
  EXPECT_EQ(cells["B3"].text, "普通的名字");           // ID 5
  EXPECT_EQ(cells["B4"].text, han);                    // ID 4
  EXPECT_EQ(cells["B5"].text, std::string(32767, 'a'));  // ID 3
  EXPECT_EQ(cells["B6"].text, "x");                    // ID 2
  EXPECT_EQ(cells["B7"].text, "ab\xEF\xBF\xBD" "cd");   // ID 1: U+FFFD for the bad byte
}

TEST_F(ReportTest, WithoutSwitchesStoredValuesAndNoTitleRow) {
  Build(3);
  auto a = Exporter(false);
  QString path = tmp.filePath("raw.xlsx");
  ASSERT_TRUE(a->ExportTo(path)) << a->LastError().toStdString();
  auto cells = ReadSheet(path);
  EXPECT_EQ(cells["A1"].text, "账套");
  EXPECT_EQ(cells["A2"].type, "");   // the key 1 (id 3 -> 1) as a number
  EXPECT_EQ(cells["A2"].text, "1");
}

TEST_F(ReportTest, ManyRowsWithProgressWindow) {
  Build(5000);
  auto a = Exporter();
  QString path = tmp.filePath("many.xlsx");
  ASSERT_TRUE(a->ExportTo(path)) << a->LastError().toStdString();
  auto cells = ReadSheet(path);
  EXPECT_EQ(cells["B3"].text, "用户5000");
  EXPECT_EQ(cells["B5002"].text, "用户1");
  EXPECT_EQ(cells.count("B5003"), 0u);
}

TEST_F(ReportTest, CancelInTheProgressWindowLeavesNoFileAndNoMessage) {
  Build(5000);
  auto a = Exporter();
  QString path = tmp.filePath("cancelled.xlsx");
  TRepExportExcel::SaveDialogHook = [&](const QString&) { return path; };
  // Runs inside the export, when the progress window first lets events through.
  bool sawProgress = false;
  QMetaObject::invokeMethod(qApp, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible()) {
        sawProgress = true;
        p->cancel();
      }
  }, Qt::QueuedConnection);
  a->Execute();
  EXPECT_TRUE(sawProgress);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(a->LastError(), QString("导出已取消。"));
  EXPECT_TRUE(FilesIn(tmp.path()).isEmpty());
}

TEST_F(ReportTest, ExistingFileIsReplacedAndNothingElseIsLeft) {
  Build(4);
  QString path = tmp.filePath("same.xlsx");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("an older export");
  }
  auto a = Exporter();
  ASSERT_TRUE(a->ExportTo(path));
  EXPECT_EQ(ReadSheet(path)["B3"].text, "用户4");
  EXPECT_EQ(FilesIn(tmp.path()), QStringList{"same.xlsx"});
}

TEST_F(ReportTest, FailedExportsShowTheErrorAndLeaveNothingBehind) {
  Build(4);
  // A folder under a regular file cannot exist (root ignores permissions, not this).
  QString plain = tmp.filePath("plain.txt");
  {
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  QDir(tmp.path()).mkpath("taken.xlsx/inside");  // a folder where the file should go
  struct Case { QString path; const char* what; };
  const Case cases[] = {
      {plain + "/out.xlsx", "folder is a file"},
      {tmp.filePath("taken.xlsx"), "target is a folder"},
      {tmp.filePath("missing/out.xlsx"), "folder does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    auto a = Exporter();
    TRepExportExcel::SaveDialogHook = [&](const QString&) { return c.path; };
    a->Execute();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("导出|16|导出失败：", 0), 0u) << messages[0];
    EXPECT_EQ(FilesIn(tmp.path()), (QStringList{"plain.txt", "taken.xlsx"}));
    EXPECT_EQ(QDir(tmp.filePath("taken.xlsx")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"inside"});
  }
}

// A full disk: a 64 KiB file system that cannot take the spreadsheet. Needs the right to mount
// (the tests run as root); skipped elsewhere.
TEST_F(ReportTest, DiskFullKeepsTheFormerFileAndLeavesNoPart) {
  Build(20000);
  QString dir = tmp.filePath("tiny");
  ASSERT_TRUE(QDir().mkpath(dir));
  if (mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    QByteArray d;
    ~Unmount() { umount2(d.constData(), MNT_DETACH); }
  } unmount{QFile::encodeName(dir)};
  QString path = dir + "/list.xlsx";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the former export");
  }
  auto a = Exporter();
  TRepExportExcel::SaveDialogHook = [&](const QString&) { return path; };
  a->Execute();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("导出|16|导出失败：", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find(std::strerror(ENOSPC)), std::string::npos) << messages[0];
  EXPECT_EQ(FilesIn(dir), QStringList{"list.xlsx"});
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("the former export"));
}

// A folder that exists but takes no file: a read-only file system (root ignores permissions).
TEST_F(ReportTest, ReadOnlyFolderSaysWhyAndKeepsTheFormerFile) {
  Build(10);
  QString dir = tmp.filePath("ro");
  ASSERT_TRUE(QDir().mkpath(dir));
  {
    QFile f(dir + "/list.xlsx");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the former export");
  }
  QByteArray d = QFile::encodeName(dir);
  // Bind the folder onto itself, then make that mount read-only.
  if (mount(d.constData(), d.constData(), nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "cannot bind here";
  struct Unmount {
    QByteArray d;
    ~Unmount() { umount2(d.constData(), MNT_DETACH); }
  } unmount{d};
  if (mount(nullptr, d.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    GTEST_SKIP() << "cannot make it read-only here";
  auto a = Exporter();
  TRepExportExcel::SaveDialogHook = [&](const QString&) { return dir + "/list.xlsx"; };
  a->Execute();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("导出|16|导出失败：", 0), 0u) << messages[0];
  EXPECT_NE(QString::fromStdString(messages[0]).indexOf("Read-only", 0, Qt::CaseInsensitive), -1) << messages[0];
  EXPECT_EQ(FilesIn(dir), QStringList{"list.xlsx"});
  QFile f(dir + "/list.xlsx");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("the former export"));
}

TEST_F(ReportTest, SaveDialogOffersTheFileTitleInDocumentsAndCancelWritesNothing) {
  Build(2);
  auto a = Exporter();
  a->SetFileTitle("账套负责人维护_1/2:基金");
  QString offered;
  TRepExportExcel::SaveDialogHook = [&](const QString& s) {
    offered = s;
    return QString();
  };
  TRepExportExcel::LastFolder.clear();
  EXPECT_TRUE(a->Execute());
  // The documents folder (home when this account has none), never the working folder.
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!QFileInfo(docs).isDir()) docs = QDir::homePath();
  EXPECT_EQ(offered, QDir(docs).filePath("账套负责人维护_1_2_基金.xlsx"));
  EXPECT_TRUE(messages.empty());
  // An answer without extension gets ".xlsx".
  TRepExportExcel::SaveDialogHook = [&](const QString&) { return tmp.filePath("noext"); };
  a->Execute();
  EXPECT_TRUE(QFile::exists(tmp.filePath("noext.xlsx")));
  // The next export offers the folder used last; once that folder is gone, documents again.
  TRepExportExcel::SaveDialogHook = [&](const QString& s) {
    offered = s;
    return QString();
  };
  a->Execute();
  EXPECT_EQ(offered, QDir(tmp.path()).filePath("账套负责人维护_1_2_基金.xlsx"));
  TRepExportExcel::LastFolder = tmp.filePath("gone");
  a->Execute();
  EXPECT_EQ(offered, QDir(docs).filePath("账套负责人维护_1_2_基金.xlsx"));
}

TEST_F(ReportTest, AnAssignedExecuteHandlerRunsInsteadOfTheExport) {
  Build(2);
  auto a = Exporter();
  int ran = 0, asked = 0;
  QObject owner;
  a->OnExecute = {&owner, [&](QObject*) { ++ran; }};
  TRepExportExcel::SaveDialogHook = [&](const QString&) { ++asked; return QString(); };
  EXPECT_TRUE(a->Execute());
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(asked, 0);
}

TEST_F(ReportTest, PrintedPdfHasTitleColumnTitlesOnEveryPageAndPageNumbers) {
  Build(120);
  TRepPrintAction print(frame.get());
  print.SetSource(grid);
  print.SetReportTitle("账套负责人维护");
  print.SetShowTitle(true);
  QString pdf = tmp.filePath("list.pdf");
  TRepPrintAction::PdfPathHook = [&](TRepPrintAction&) { return pdf; };
  EXPECT_TRUE(print.Execute());
  ASSERT_TRUE(QFile::exists(pdf)) << (messages.empty() ? "" : messages[0]);
  QString text = QString::fromUtf8(RunTool("pdftotext", {"-layout", pdf, "-"}));
  QStringList pages = text.split('\f', Qt::SkipEmptyParts);
  while (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  ASSERT_GE(pages.size(), 2);
  for (int i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(pages[i].contains("账套负责人维护"));
    EXPECT_TRUE(pages[i].contains("负责人"));
    EXPECT_TRUE(pages[i].contains("金额"));
    EXPECT_TRUE(pages[i].contains(QRegularExpression(QString("第\\s*%1\\s*页\\s*共\\s*%2\\s*页").arg(i + 1).arg(pages.size()))))
        << pages[i].right(200).toStdString();
  }
  EXPECT_TRUE(pages[0].contains("基金一号"));  // captions, not keys
  EXPECT_TRUE(pages[0].contains("用户120"));   // the grid's order
  EXPECT_FALSE(text.contains("编号"));          // the hidden column
  EXPECT_EQ(FilesIn(tmp.path()), QStringList{"list.pdf"});
}

// The text layer holds the characters printed, not look-alike radicals (⾼ U+2FBC for 高): a
// search for a name in the PDF finds it.
TEST_F(ReportTest, PrintedPdfTextIsTheRealCharacters) {
  const std::vector<std::string> names{"高峰", "李娜", "人事", "一日方立", "非食言"};
  Build(10, names);
  TRepPrintAction print(frame.get());
  print.SetSource(frame.get());
  print.SetReportTitle("高峰的账套");
  print.SetShowTitle(true);
  QString pdf = tmp.filePath("names.pdf");
  ASSERT_TRUE(print.PrintToPdf(pdf)) << print.LastError().toStdString();
  const QString text = QString::fromUtf8(RunTool("pdftotext", {pdf, "-"}));
  for (const std::string& n : names) EXPECT_TRUE(text.contains(QString::fromStdString(n))) << n << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains("高峰的账套"));
  for (QChar c : text) EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << "radical U+" << std::hex << int(c.unicode());
}

// A long print asks first, with the page count; laying out the pages shows a progress window
// whose 取消 stops it and leaves no preview.
TEST_F(ReportTest, LongPrintAsksWithThePageCountAndCanBeCancelled) {
  Build(120);
  TRepPrintAction print(frame.get());
  print.SetSource(frame.get());
  print.SetReportTitle("账套负责人维护");
  TRepPrintAction::LongPrintPages = 1;
  QPrinter printer(QPrinter::HighResolution);
  const int pages = print.PageCount(printer);
  ASSERT_GE(pages, 2);
  int previews = 0;
  TRepPrintAction::PreviewHook = [&](QPrintPreviewDialog& d) {
    ++previews;
    if (auto* w = d.findChild<QPrintPreviewWidget*>()) w->updatePreview();
    return int(QDialog::Rejected);
  };
  // No: nothing is built.
  Application()->MessageBoxHook = [&](const QString& text, const QString& caption, int style) {
    messages.push_back(caption.toStdString() + "|" + std::to_string(style) + "|" + text.toStdString());
    return IDCANCEL;
  };
  print.Execute();
  EXPECT_EQ(previews, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "打印|289|要打印的内容共 " + std::to_string(pages) + " 页，生成打印预览需要一些时间。是否继续？");

  // Yes: the pages are laid out under a progress window; its 取消 stops them.
  Application()->MessageBoxHook = [](const QString&, const QString&, int) { return IDOK; };
  QString cancelText;
  TRepPrintAction::ProgressHook = [&](QProgressDialog& p) {
    EXPECT_TRUE(p.isVisible());
    if (auto* b = p.findChild<QPushButton*>()) cancelText = b->text();
    p.cancel();
  };
  print.Execute();
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(cancelText, "取消");
  EXPECT_TRUE(print.Cancelled());

  // Printing to a file cancelled the same way leaves no file and says nothing.
  messages.clear();
  QString pdf = tmp.filePath("long.pdf");
  TRepPrintAction::ProgressHook = [](QProgressDialog& p) { p.cancel(); };
  EXPECT_FALSE(print.PrintToPdf(pdf));
  EXPECT_EQ(print.LastError(), "打印已取消。");
  EXPECT_TRUE(FilesIn(tmp.path()).isEmpty());
}

TEST_F(ReportTest, PreviewShowsThePagesAndAFolderThatIsAFileFailsClearly) {
  Build(120);
  TRepPrintAction print(frame.get());
  print.SetSource(frame.get());
  print.SetReportTitle("账套负责人维护");
  int previewPages = 0;
  TRepPrintAction::PreviewHook = [&](QPrintPreviewDialog& d) {
    auto* w = d.findChild<QPrintPreviewWidget*>();
    if (w) {
      w->updatePreview();
      previewPages = w->pageCount();
    }
    return int(QDialog::Rejected);
  };
  EXPECT_TRUE(print.Execute());
  EXPECT_GE(previewPages, 2);
  QString plain = tmp.filePath("plain.txt");
  {
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_FALSE(print.PrintToPdf(plain + "/x.pdf"));
  EXPECT_FALSE(print.LastError().isEmpty());
  EXPECT_EQ(FilesIn(tmp.path()), QStringList{"plain.txt"});
}

}  // namespace

// An export and a PDF are documents to hand on: whichever way they are written, they get the mode
// the user's umask gives any new document, over a former private file too; a staged file that is
// not a document stays the operator's alone.
TEST_F(ReportTest, ExportsAndPdfsGetTheModeOfTheUsersUmask) {
  Build(3);
  for (mode_t mask : {mode_t(022), mode_t(077)}) {
    const mode_t former = umask(mask);
    const QString dir = tmp.filePath(QString::number(mask, 8));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString xlsx = dir + "/list.xlsx", pdf = dir + "/list.pdf", viaDialog = dir + "/dialog.pdf";
    // A former export that was private.
    ASSERT_TRUE(QFile(xlsx).open(QIODevice::WriteOnly));
    ::chmod(QFile::encodeName(xlsx).constData(), 0600);
    auto a = Exporter();
    EXPECT_TRUE(a->ExportTo(xlsx)) << a->LastError().toStdString();
    TRepPrintAction print(frame.get());
    print.SetSource(frame.get());
    EXPECT_TRUE(print.PrintToPdf(pdf)) << print.LastError().toStdString();
    {
      // What the print dialog's "print to file" does with the printer it hands over.
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(viaDialog);
      EXPECT_GT(print.Print(printer), 0);
    }
    const std::string privateOne = QFile::encodeName(dir + "/private.bin").toStdString();
    {
      TStagedFile staged(privateOne);
      ASSERT_TRUE(staged.Ok()) << staged.Error();
      std::FILE* f = std::fopen(staged.WritePath().c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
      EXPECT_TRUE(staged.Commit()) << staged.Error();
    }
    umask(former);
    auto mode = [](const QString& p) {
      struct stat st {};
      return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const int want = int(0666 & ~mask);
    EXPECT_EQ(mode(xlsx), want) << "umask " << std::oct << mask;
    EXPECT_EQ(mode(pdf), want) << "umask " << std::oct << mask;
    EXPECT_EQ(mode(viaDialog), want) << "umask " << std::oct << mask;
    EXPECT_EQ(mode(QFile::decodeName(QByteArray::fromStdString(privateOne))), 0600) << "umask " << std::oct << mask;
    EXPECT_EQ(FilesIn(dir), (QStringList{"dialog.pdf", "list.pdf", "list.xlsx", "private.bin"}));
  }
}
