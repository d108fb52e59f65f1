/*
 * Builds the shared library's combos and date picker from a kind name and reads them back as plain
 * text, so table-driven tests can compare strings whatever the control. Each control is a child of
 * the given parent and bears its kind as its name.
 */
#include "tests/dialogs/DialogTestSupport.h"

#include <QWidget>

#include "services/ui/qvComboBook.h"
#include "services/ui/qvComboBoxValue.h"
#include "services/ui/qvkDateTimePicker.h"

QObject* MakeServiceControl(QWidget* parent, const QString& kind) {
  if (kind == "valuecombo") {
    auto* c = new TqvComboBoxValue(parent);
    c->SetName(kind);
    c->AddItemValue("张三", "u1");
    c->AddItemValue("李四", "u2");
    c->AddItemValue("王五", "u3");
    // Starts on u3, so a later fill with u2 or with nothing shows up as a change.
    c->SetCurrentValue("u3");
    return c;
  }
  if (kind == "book") {
    // Account sets 1..50 for the picker; the edit dialog's tests use the store's own.
    SetAccountSetProvider([](int, const QString&) {
      std::vector<TAccountSet> books;
      for (int i = 1; i <= 50; ++i) books.emplace_back(QString::number(i), "账套" + QString::number(i));
      return books;
    });
    auto* b = new TqvComboBook(parent);
    b->SetName(kind);
    b->SetComboValue("7");
    return b;
  }
  if (kind == "qvpicker") {
    auto* p = new TqvkDateTimePicker(parent);
    p->SetName(kind);
    return p;
  }
  return nullptr;
}

QString ReadServiceControl(QObject* o) {
  if (auto* c = dynamic_cast<TqvComboBoxValue*>(o)) return c->CurrentValue();
  if (auto* b = dynamic_cast<TqvCustomComboBox*>(o)) return b->ComboValue();
  if (auto* p = dynamic_cast<TqvkCommonCalendar*>(o)) {
    Variant v = p->DateValue();
    return v.IsNull() ? QStringLiteral("Null") : QString::fromStdString(DateTimeToText(v.ToDate()));
  }
  return QStringLiteral("?");
}
