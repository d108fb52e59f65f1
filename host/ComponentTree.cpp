/*
 * Turns the console's textual paths into live objects, and live objects into lines of text.
 * Resolving walks down one path segment at a time through the components each object owns. The
 * listings follow the same ownership, recursing wherever a component is itself an owner root, and
 * append to the caller's list. Nothing is cached, so each call reads the state of the moment.
 */
#include "host/ComponentTree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMetaProperty>
#include <QWidget>

#include "host/ConsoleSyntax.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/Component.h"
#include "platform/ui/Form.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Menu.h"

namespace {

// The first property that exists decides, even when its value is empty: an object with an empty
// Caption gives an empty text and its Text is not consulted.
QString TextOf(const QObject* o) {
  for (const char* name : {"Caption", "Text"}) {
    int i = o->metaObject()->indexOfProperty(name);
    if (i >= 0) return o->metaObject()->property(i).read(o).toString();
  }
  if (auto* b = qobject_cast<const QAbstractButton*>(o)) return b->text();
  return {};
}

bool PropBool(const QObject* o, const char* name, bool fallback) {
  int i = o->metaObject()->indexOfProperty(name);
  return i >= 0 ? o->metaObject()->property(i).read(o).toBool() : fallback;
}

// A widget counts as visible unless it is itself hidden, so a control on a page not shown at the
// moment still reports true. EnabledOf differs: isEnabled also turns false when a parent is
// disabled.
bool VisibleOf(const QObject* o) {
  if (auto* w = qobject_cast<const QWidget*>(o)) return !w->isHidden();
  return PropBool(o, "Visible", true);
}

bool EnabledOf(const QObject* o) {
  if (auto* w = qobject_cast<const QWidget*>(o)) return w->isEnabled();
  return PropBool(o, "Enabled", true);
}

// The toolkit's own helpers (a combo's list view, the style, gestures) are no components: the
// style and unnamed or "qt_" objects of Qt classes are left out of the tree.
bool IsToolkitInternal(const QObject* o) {
  // Only class names starting with Q can be left out, so the program's own T classes are listed
  // even when unnamed.
  const char* cls = o->metaObject()->className();
  if (cls[0] != 'Q') return false;
  if (o->inherits("QStyle")) return true;
  const QString name = o->objectName();
  return name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("_q_"));
}

// Whether `o` lies inside `area` (as a child, at any depth).
bool Inside(const QObject* o, const QObject* area) {
  // The walk starts at the parent, so an object is not inside itself.
  for (const QObject* p = o->parent(); p; p = p->parent())
    if (p == area) return true;
  return false;
}

void TreeLine(const QObject* c, int depth, QStringList& out) {
  out << QString::number(depth) + " " + QuoteValue(c->objectName()) + " " + ClassName(c) + " " +
             BoolText(VisibleOf(c)) + " " + BoolText(EnabledOf(c)) + " " + QuoteValue(TextOf(c));
}

}  // namespace

QObject* ResolvePath(const QString& path, TForm* topModal) {
  QStringList segs = path.split('/', Qt::SkipEmptyParts);
  if (segs.isEmpty()) throw CommandError("empty path");
  // A ":Class" segment also accepts derived classes. Names compare without regard to case, and
  // unnamed objects can be reached only by class.
  auto matches = [](QObject* o, const QString& seg) {
    if (seg.startsWith(':')) return InheritsFrom(o, seg.mid(1).toLatin1().constData());
    return !o->objectName().isEmpty() && o->objectName().compare(seg, Qt::CaseInsensitive) == 0;
  };
  QObject* cur = nullptr;
  const QString& first = segs[0];
  // With no dialog open topModal is null, and the path ends in the "no component" error below.
  if (first == "@modal") {
    cur = topModal;
  } else {
    // Top-level windows, then the forms the application owns (a host may dock one inside its own).
    QList<QObject*> tops;
    for (QWidget* w : QApplication::topLevelWidgets()) tops << w;
    for (QObject* o : Components(Application())) tops << o;
    for (QWidget* w : QApplication::topLevelWidgets())
      for (TForm* f : w->findChildren<TForm*>()) tops << f;
    // The order of the list settles ties: a top-level window wins over a docked form of the same
    // name. An object listed twice does no harm, as the first match ends the search.
    for (QObject* o : tops)
      if (matches(o, first)) {
        cur = o;
        break;
      }
  }
  if (!cur) throw CommandError("no component " + path);
  for (int i = 1; i < segs.size(); ++i) {
    QObject* next = nullptr;
    if (segs[i].startsWith(':')) {
      for (QObject* c : Components(cur))
        if (matches(c, segs[i])) {
          next = c;
          break;
        }
    } else {
      next = FindComponent(cur, segs[i]);
    }
    if (!next) throw CommandError("no component " + path);
    cur = next;
  }
  return cur;
}

QWidget* ResolveWidget(const QString& path, TForm* topModal) {
  auto* w = qobject_cast<QWidget*>(ResolvePath(path, topModal));
  if (!w) throw CommandError(path + " is not a control");
  return w;
}

QString VariantText(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return BoolText(v.toBool());
  // Must come before the general toString, which would not give a component's name. A null QObject
  // pointer gives an empty text.
  if (v.canConvert<QObject*>()) {
    QObject* o = v.value<QObject*>();
    if (o || v.typeId() == QMetaType::QObjectStar) return o ? o->objectName() : QString();
  }
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(',');
  return v.toString();
}

void CollectTree(QObject* owner, int depth, QStringList& out) {
  for (QObject* c : Components(owner)) {
    // Skipping an object also skips everything it owns.
    if (IsToolkitInternal(c)) continue;
    TreeLine(c, depth, out);
    if (IsOwnerRoot(c)) CollectTree(c, depth + 1, out);
  }
}

void CollectTreeBelow(QObject* target, QStringList& out) {
  if (IsOwnerRoot(target)) {
    CollectTree(target, 0, out);
    return;
  }
  // A panel owns nothing itself, so its contents are picked from its owner's components by their
  // parent chain. Controls nested in an inner panel are therefore at depth 0 too; only what a
  // frame inside owns is listed at depth 1.
  QObject* owner = Owner(target);
  if (!owner) return;
  for (QObject* c : Components(owner)) {
    if (IsToolkitInternal(c) || !Inside(c, target)) continue;
    TreeLine(c, 0, out);
    if (IsOwnerRoot(c)) CollectTree(c, 1, out);
  }
}

void CollectActions(QObject* owner, QStringList& out) {
  for (QObject* c : Components(owner)) {
    if (auto* a = qobject_cast<TAction*>(c))
      out << QuoteValue(a->Name()) + " " + QuoteValue(a->Caption()) + " " + BoolText(a->Enabled()) + " " +
                 BoolText(a->Visible()) + " " + QuoteValue(ShortCutToText(a->ShortCut()));
    if (IsOwnerRoot(c)) CollectActions(c, out);
  }
}

void ListMenu(const TMenuItem* item, const QString& prefix, QStringList& out) {
  for (int i = 0; i < item->Count(); ++i) {
    const TMenuItem* c = item->Items(i);
    if (!c) continue;
    // The path grows with each level: "File" holding "Open" gives "File", then "File|Open".
    QString path = prefix.isEmpty() ? c->Caption() : prefix + "|" + c->Caption();
    out << QuoteValue(path) + " " + BoolText(c->Enabled()) + " " + BoolText(c->Visible()) + " " +
               BoolText(c->Checked()) + " " + BoolText(c->Default());
    ListMenu(c, path, out);
  }
}
