// Round trips per action of the window on the PostgreSQL test server, against their budget: over
// a 50 ms network each one is visible.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/maintenance/WindowFixture.h"

namespace {

class RoundTripTest : public WindowTest {
 protected:
  // Round trips from here to the end of the call.
  static uint64_t Since(uint64_t at) { return DataAccessRoundTrips() - at; }
  QString WriteFile(const QString& name, const QByteArray& text) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
  }
  QTemporaryDir dir_;
};
INSTANTIATE_TEST_SUITE_P(Stores, RoundTripTest, ::testing::Values(std::string("pg")));

// What a dialog costs to open (up to the moment it shows) and to save (its OK with the list's
// update behind it), measured through the tool bar as an operator clicks.
struct Measured {
  uint64_t open = 0, save = 0;
};

TEST_P(RoundTripTest, EachActionStaysWithinItsBudget) {
  // start: the window built and its list shown, from a connection already made.
  uint64_t at = DataAccessRoundTrips();
  Open();
  const uint64_t start = Since(at);

  auto dialog = [&](TToolButton* button, std::function<void(TForm*)> save) {
    Measured m;
    uint64_t clicked = DataAccessRoundTrips(), shown = 0;
    Application()->ModalHook = [&](TForm* f) {
      shown = DataAccessRoundTrips();
      m.open = shown - clicked;
      save(f);
      return f->ModalResult() ? f->ModalResult() : int(mrCancel);
    };
    button->click();
    Application()->ModalHook = nullptr;
    m.save = Since(shown);
    return m;
  };
  auto editWith = [](const char* person) {
    return [person](TForm* f) {
      auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
      ASSERT_NE(d, nullptr);
      d->cbbFZR->SetCurrentValue(person);
      d->BBtnOKClick(nullptr);
    };
  };
  auto cancel = [](TForm* f) { f->SetModalResult(mrCancel); };

  window_->cbztbh->SetComboValue("5");
  window_->cbztbhChange(window_->cbztbh);
  const Measured add = dialog(window_->btnAdd, editWith("u2"));
  window_->cbztbh->SetComboValue("");
  window_->cbztbhChange(window_->cbztbh);
  ClickRow(1);
  const Measured edit = dialog(window_->btnEdit, editWith("u3"));
  ClickRow(1);
  const Measured view = dialog(window_->BtnOpen, cancel);
  at = DataAccessRoundTrips();
  window_->btnRefresh->click();
  const uint64_t refresh = Since(at);
  const Measured history = dialog(window_->btnHistory, cancel);

  const QString sheet = WriteFile("a.csv", "账套,负责人\n2,u1\n");
  BulkFileDialogHook = [&](const QString&, const QString&, bool save) { return save ? QString() : sheet; };
  const Measured import = dialog(window_->btnImport, [](TForm* f) { f->SetModalResult(mrOk); });
  BulkFileDialogHook = nullptr;

  Measured handover;
  {
    uint64_t clicked = DataAccessRoundTrips(), shown = 0, chosen = 0;
    Application()->ModalHook = [&](TForm* f) {
      if (dynamic_cast<TFrmZTFZR_BulkPreview*>(f)) return int(mrOk);
      auto* d = dynamic_cast<TFrmZTFZR_Handover*>(f);
      if (!d) return int(mrCancel);
      shown = DataAccessRoundTrips();
      d->cbbFrom->SetCurrentValue("u1");
      d->FromChange(d->cbbFrom);
      d->cbbTo->SetCurrentValue("u2");
      chosen = DataAccessRoundTrips();
      d->BBtnOK->click();
      return d->ModalResult();
    };
    window_->btnHandover->click();
    Application()->ModalHook = nullptr;
    handover.open = shown - clicked;
    handover.save = Since(chosen);
  }

  Measured setPerson;
  {
    ClickRow(1);
    ClickRow(2, Qt::ControlModifier);
    Application()->UpdateActions();
    uint64_t clicked = DataAccessRoundTrips(), shown = 0, chosen = 0;
    Application()->ModalHook = [&](TForm* f) {
      if (dynamic_cast<TFrmZTFZR_BulkPreview*>(f)) {
        chosen = DataAccessRoundTrips();
        return int(mrOk);
      }
      auto* d = dynamic_cast<TFrmZTFZR_SetPerson*>(f);
      if (!d) return int(mrCancel);
      shown = DataAccessRoundTrips();
      d->cbbFZR->SetCurrentValue("u1");
      d->BBtnOK->click();
      return d->ModalResult();
    };
    window_->btnSetPerson->click();
    Application()->ModalHook = nullptr;
    setPerson.open = shown - clicked;
    setPerson.save = Since(chosen);
  }

  // action, measured, budget, ceiling. The budget: a dialog reads its own record at most (the
  // account sets, users and rights are kept by the data-access layer); a save sends one statement
  // and updates the list's rows with one more. Where a save still costs more, the ceiling is what
  // it costs now: no action may get dearer.
  struct Row {
    const char* action;
    uint64_t trips, budget, ceiling;
  };
  const Row table[] = {
      {"start", start, 4, 4},
      {"open 新建", add.open, 1, 1},
      {"save 新建", add.save, 2, 2},
      {"open 编辑", edit.open, 1, 1},
      {"save 编辑", edit.save, 2, 2},
      {"open 查看", view.open, 1, 1},
      {"刷新", refresh, 1, 1},
      {"open 历史", history.open, 1, 1},
      {"import preview", import.open, 1, 1},
      {"import apply", import.save, 2, 2},
      {"open 移交", handover.open, 1, 1},
      {"save 移交", handover.save, 2, 2},
      {"open 设置负责人", setPerson.open, 1, 1},
      {"save 设置负责人", setPerson.save, 2, 2},
  };
  QStringList got, want;
  for (const Row& r : table) {
    got << QString("%1: %2").arg(r.action).arg(r.trips > r.ceiling ? QString("%1 > %2").arg(r.trips).arg(r.ceiling)
                                                                   : QString("ok"));
    want << QString("%1: ok").arg(r.action);
    std::printf("round trips  %-16s %3llu  (budget %llu%s)\n", r.action, static_cast<unsigned long long>(r.trips),
                static_cast<unsigned long long>(r.budget), r.trips > r.budget ? ", over" : "");
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(Holders(), "1:u1;2:u1;3:u3;4:u2;5:u2");
}

}  // namespace
