#pragma once
// Components as the console names and lists them: paths from the top-level windows down, the
// component tree below a window or panel, a form's actions and a pop-up menu's items.

#include <QString>
#include <QStringList>
#include <QVariant>

class QObject;
class QWidget;
class TForm;
class TMenuItem;

// The component a path names ("Form/Frame/Control", ":Class" for the first of that class,
// "@modal" for the topmost dialog, which is topModal). Throws CommandError when none matches.
QObject* ResolvePath(const QString& path, TForm* topModal);
// The same, for a path that must name a control.
QWidget* ResolveWidget(const QString& path, TForm* topModal);

// A property value as the console writes it: Booleans as true/false, components by name, lists
// joined with commas.
QString VariantText(const QVariant& v);

// One line per component below owner (depth, name, class, visible, enabled, caption), descending
// into frames and forms.
void CollectTree(QObject* owner, int depth, QStringList& out);
// Below a form or frame: what it owns. Below any other control (a panel): the components of its
// owner that lie inside it.
void CollectTreeBelow(QObject* target, QStringList& out);
// One line per action owned below owner: name, caption, enabled, visible, shortcut.
void CollectActions(QObject* owner, QStringList& out);
// One line per item below item: its caption path ("A|B"), enabled, visible, checked, default.
void ListMenu(const TMenuItem* item, const QString& prefix, QStringList& out);
