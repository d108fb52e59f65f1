// Qt's dialogs under a locale that is not Chinese (C.UTF-8, as server images and containers have):
// the program still speaks Chinese, dates included, unless [Host] Language says otherwise.

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QTreeView>

#include "host/HostLocale.h"
#include "platform/ui/Application.h"

namespace fs = std::filesystem;

namespace {

TEST(HostLocale, ChineseUnlessTheSettingSaysOtherwise) {
  const QLocale c(QLocale::C), english(QLocale::English, QLocale::UnitedStates), taiwan("zh_TW");
  std::string warning;
  EXPECT_EQ(ChooseHostLocale("", c).name(), "zh_CN");
  EXPECT_EQ(ChooseHostLocale("", english).name(), "zh_CN");
  EXPECT_EQ(ChooseHostLocale("", taiwan).name(), "zh_TW");  // a Chinese environment keeps its own
  EXPECT_EQ(ChooseHostLocale("system", c).name(), "C");
  EXPECT_EQ(ChooseHostLocale("en_US", c).name(), "en_US");
  EXPECT_EQ(ChooseHostLocale("Klingon", c, &warning).name(), "zh_CN");
  EXPECT_NE(warning.find("[Host] Language 'Klingon' is no locale name"), std::string::npos) << warning;
}

// The file dialog's detail view over a folder with one file of a known date, as the operator sees it.
QString DateShownFor(const fs::path& dir, QString* header) {
  QFileDialog d(nullptr, "导出", QString::fromStdString(dir.string()));
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setViewMode(QFileDialog::Detail);
  auto* model = d.findChild<QFileSystemModel*>();
  auto* view = d.findChild<QTreeView*>("treeView");
  if (!model || !view) return "no detail view";
  d.show();
  QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
  QModelIndex file = model->index(QString::fromStdString((dir / "list.xlsx").string()));
  if (!file.isValid() && !loaded.wait(5000)) return "the folder was not read";
  file = model->index(QString::fromStdString((dir / "list.xlsx").string()));
  if (header) *header = view->model()->headerData(3, Qt::Horizontal).toString();
  return model->index(file.row(), 3, file.parent()).data().toString();
}

TEST(HostLocale, TheFileDialogsDatesAreChineseUnderCUtf8) {
  ASSERT_STREQ(std::getenv("LANG"), "C.UTF-8");
  ASSERT_EQ(EnvironmentLocaleName(), "C.UTF-8");
  ASSERT_EQ(std::getenv("LC_ALL"), nullptr) << "the environment was not given back";
  const fs::path dir = fs::temp_directory_path() / ("qvlocale_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "list.xlsx") << "x";
  const QDateTime when(QDate(2024, 3, 9), QTime(14, 5));
  utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
  utime((dir / "list.xlsx").c_str(), &times);

  QTranslator* t = ApplyHostLanguage(*QCoreApplication::instance(), "");
  ASSERT_NE(t, nullptr) << "qt6-translations-l10n is not installed";
  QString header;
  const QString chinese = DateShownFor(dir, &header);
  EXPECT_EQ(chinese, QLocale(QLocale::Chinese, QLocale::China).toString(when, QLocale::ShortFormat));
  EXPECT_TRUE(chinese.startsWith("2024/3/9")) << chinese.toStdString();
  EXPECT_EQ(header, "修改日期");

  fs::remove_all(dir);
}

}  // namespace

// The environment of a server image: C.UTF-8 and nothing else, before Qt reads it.
int main(int argc, char** argv) {
  for (const char* v : {"LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "LC_CTYPE", "LANGUAGE"}) unsetenv(v);
  setenv("LANG", "C.UTF-8", 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  // As qvhost's main does it, with no [Host] Language.
  THostLocaleEnvironment environment("");
  TApplication app(argc, argv);
  environment.Restore();
  return RUN_ALL_TESTS();
}
