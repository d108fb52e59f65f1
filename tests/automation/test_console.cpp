// The console's command table over real widgets: usage errors, the help listing, and the pop-up
// hook a menu command borrows.

#include <stdexcept>

#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "host/Automation.h"
#include "host/ConsoleSyntax.h"
#include "platform/ui/Application.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopupMenu.h"
#include "tests/controls/qstring_print.h"

namespace {

// Holds a console together with a record of its quit requests, so a test can check a command's
// answer lines and also whether it asked to end.
struct Console {
  QStringList quits;
  // The quit callback captures this and writes to quits, so a Console must stay where it was
  // built: a copy's callback would still fill the first one's list. The text given to the other
  // callback is dropped.
  TAutomationConsole console{[](const QString&) {}, [this] { quits << "quit"; }};
  QStringList Run(const QString& line) { return console.RunLine(line); }
};

// The answer is the whole reply, a single line; anything printed before or after it fails the
// case.
struct UsageCase {
  const char* line;
  const char* answer;
};

// One case per command that needs arguments; the texts are the ones scripts already meet.
const UsageCase kUsage[] = {
    {"get", "error: usage: get PATH PROP"},
    {"get Form1", "error: usage: get PATH PROP"},
    {"set Form1 Caption", "error: usage: set PATH PROP VALUE"},
    {"click", "error: usage: click PATH"},
    {"execute", "error: usage: execute PATH"},
    {"actions", "error: usage: actions PATH"},
    {"menu", "error: usage: menu PATH"},
    {"menu-click Form1", "error: usage: menu-click PATH CAPTIONS"},
    {"grid", "error: usage: grid PATH"},
    {"grid-cell Form1 1", "error: usage: grid-cell PATH ROW COL"},
    {"grid-click Form1 1", "error: usage: grid-click PATH ROW COL [left|right|middle] [MODS]"},
    // these two name their own command, not a sibling's
    {"grid-dblclick Form1 1", "error: usage: grid-dblclick PATH ROW COL"},
    {"grid-key Form1", "error: usage: grid-key PATH KEY [MODS]"},
    {"key Form1", "error: usage: key PATH KEY [MODS]"},
    {"type Form1", "error: usage: type PATH TEXT"},
    {"select Form1", "error: usage: select PATH VALUE"},
    {"tree-select Form1", "error: usage: tree-select PATH CAPTION"},
    {"answer", "error: usage: answer BUTTON..."},
    {"save-as", "error: usage: save-as FILE"},
    {"open-file", "error: usage: open-file FILE"},
    {"message Form1 1 2", "error: usage: message PATH MSG WPARAM LPARAM"},
    {"call Get_Ztfzrwh_List", "error: usage: call METHOD PARAMS"},
    {"screenshot Form1", "error: usage: screenshot PATH FILE"},
    // not commands at all
    {"frobnicate", "error: unknown command frobnicate"},
    {"Get Form1 Caption", "error: unknown command Get"},
    {"get \"open", "error: unterminated quote"},
};

// The test creates no Form1, so these answers also show that arguments are counted before the path
// is looked up. One console takes all the rows, so a refused line must leave it ready for the
// next.
TEST(AutomationConsole, TooFewArgumentsAnswerTheCommandsUsage) {
  Console c;
  for (const UsageCase& u : kUsage) EXPECT_EQ(c.Run(u.line), QStringList{u.answer}) << u.line;
  EXPECT_TRUE(c.quits.isEmpty());
}

TEST(AutomationConsole, HelpListsEveryCommandWithTheArgumentsItsUsageNames) {
  Console c;
  QStringList help = c.Run("help");
  ASSERT_FALSE(help.isEmpty());
  EXPECT_EQ(help.takeLast(), "ok");
  QStringList names;
  for (const QString& line : help) {
    QStringList words;
    QString error;
    ASSERT_TRUE(SplitConsoleLine(line, words, error)) << line.toStdString() << ": " << error.toStdString();
    ASSERT_EQ(words.size(), 3) << line.toStdString();
    EXPECT_FALSE(words[2].isEmpty()) << line.toStdString();
    names << words[0];
    // A command whose arguments are all optional runs bare; any other answers with its usage.
    if (words[0] == "quit" || words[0] == "help") continue;
    Console bare;
    QStringList answer = bare.Run(words[0]);
    if (words[1].isEmpty() || words[1].startsWith('[')) {
      EXPECT_EQ(answer.value(answer.size() - 1), "ok") << line.toStdString();
    } else {
      EXPECT_EQ(answer, QStringList{"error: usage: " + words[0] + " " + words[1]}) << line.toStdString();
    }
  }
  EXPECT_EQ(names, (QStringList{"tree", "get", "set", "click", "execute", "update", "actions", "menu", "menu-click",
                                "grid", "grid-cell", "grid-click", "grid-dblclick", "grid-key", "key", "type",
                                "select", "tree-select", "answer", "save-as", "open-file", "message", "call",
                                "screenshot", "help", "quit"}));

  EXPECT_EQ(c.Run("help get"), (QStringList{"get \"PATH PROP\" \"a published property's value\"", "ok"}));
  EXPECT_EQ(c.Run("help quit"), (QStringList{"quit \"\" \"closes the windows and ends the console\"", "ok"}));
  EXPECT_EQ(c.Run("help frobnicate"), QStringList{"error: unknown command frobnicate"});
  EXPECT_TRUE(c.quits.isEmpty());
}

TEST(AutomationConsole, QuitAnswersOkThenEndsTheConsole) {
  Console c;
  EXPECT_EQ(c.Run("quit"), QStringList{"ok"});
  // A single entry shows the callback ran once, before Run returned.
  EXPECT_EQ(c.quits, QStringList{"quit"});
}

// A dialog of Qt's own holds the command that opened it; the console's own commands still run
// (help, the answer queues, quit, which closes the dialog), the others wait for it.
TEST(AutomationConsole, OwnCommandsAnswerWhileADialogOfQtsIsOpen) {
  TForm form;
  form.setObjectName("QtDialogForm");
  auto* button = new QPushButton(&form);
  button->setObjectName("btnOpen");
  int result = -2;
  QObject::connect(button, &QPushButton::clicked, [&] {
    QDialog d(&form);
    d.setWindowTitle("选择文件");
    result = d.exec();
  });
  form.show();
  QStringList out;
  QEventLoop loop;
  TAutomationConsole console([&](const QString& l) { out << l; }, [&] { loop.quit(); });
  console.Feed({"click QtDialogForm/btnOpen", "open-file a.xlsx", "help quit", "quit", "get QtDialogForm Name"}, true);
  // Only a guard against a console that never answers: the script ends by itself.
  bool stuck = false;
  QTimer::singleShot(20000, &loop, [&] {
    stuck = true;
    loop.quit();
  });
  loop.exec();
  EXPECT_FALSE(stuck);
  EXPECT_EQ(result, int(QDialog::Rejected));
  EXPECT_EQ(out.join(" | ").toStdString(), QStringList({"event dialog QDialog 选择文件", "ok", "quit \"\" \"closes the windows and ends the console\"",
                              "ok", "ok", "ok"}).join(" | ").toStdString());
  // The queued file answers the next open dialog of ours.
  EXPECT_EQ(Application()->ChooseFile(nullptr, "导入", "", "", false), "a.xlsx");
  EXPECT_EQ(Application()->ChooseFile(nullptr, "导入", "", "", false), "");
}

// A form with an edit whose pop-up menu has one item; OnPopup may be made to fail.
struct MenuForm {
  TForm form;
  TEdit* edit = new TEdit(&form);
  TPopupMenu* menu = new TPopupMenu(&form);
  bool failPopup = false;
  MenuForm() {
    // The object names make up the path ConsoleMenuForm/Edit1 that the commands use.
    form.setObjectName("ConsoleMenuForm");
    edit->setObjectName("Edit1");
    auto* item = new TMenuItem(&form);
    item->SetCaption("删除");
    menu->Items()->Add(item);
    // The flag is read at each pop-up, so a test can switch the failure on after the form is
    // built.
    menu->OnPopup = TNotifyEvent(&form, [this](QObject*) {
      if (failPopup) throw std::runtime_error("the menu could not be prepared");
    });
    edit->SetPopupMenu(menu);
  }
};

TEST(AutomationConsole, MenuCommandsPutBackThePopupHookHoweverThePopupEnds) {
  MenuForm f;
  int shown = 0;
  TPopupMenu::PopupHook = [&](TPopupMenu*, QMenu*) { ++shown; };
  Console c;

  EXPECT_EQ(c.Run("menu ConsoleMenuForm/Edit1"), (QStringList{"删除 true true false false", "ok"}));
  EXPECT_EQ(c.Run("menu-click ConsoleMenuForm/Edit1 没有"), QStringList{"error: no menu item 没有"});
  f.failPopup = true;
  EXPECT_EQ(c.Run("menu ConsoleMenuForm/Edit1"),
            (QStringList{"event exception \"the menu could not be prepared\"", "ok"}));
  // The failure wins over the caption search: even an item that exists gives the exception line,
  // and the command still ends in ok.
  EXPECT_EQ(c.Run("menu-click ConsoleMenuForm/Edit1 删除"),
            (QStringList{"event exception \"the menu could not be prepared\"", "ok"}));
  // The console showed nothing through the hook, and the hook it borrowed is back.
  EXPECT_EQ(shown, 0);
  ASSERT_TRUE(TPopupMenu::PopupHook);
  // Calling the hook proves it is the one set above, as shown goes from 0 to 1.
  TPopupMenu::PopupHook(f.menu, nullptr);
  EXPECT_EQ(shown, 1);
  // The hook is static and refers to the local shown, so it must not outlive this test.
  TPopupMenu::PopupHook = nullptr;
}

}  // namespace
