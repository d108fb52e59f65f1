/*
 * Decides which object owns a component, and finds or frees components by owner. Two process-wide
 * maps hold the explicit links in both directions and are filled by SetOwner; a component without
 * a live link belongs to its nearest owner-root ancestor. Lookups therefore consult both the maps
 * and the object tree. The destroyed signals of component and owner keep the maps in step and free
 * what was explicitly owned.
 */
#include "platform/ui/Component.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>

namespace {

struct OwnerLinks {
  QHash<const QObject*, QPointer<QObject>> ownerOf;  // component -> explicit owner
  QHash<const QObject*, QList<QPointer<QObject>>> owned;  // owner -> explicitly owned components
};

OwnerLinks& Links() {
  static OwnerLinks links;
  return links;
}

void Forget(const QObject* o) {
  OwnerLinks& l = Links();
  auto it = l.ownerOf.find(o);
  if (it != l.ownerOf.end()) {
    if (QObject* own = it->data()) {
      auto& list = l.owned[own];
      // When destroyed is emitted Qt has already cleared the guarded pointers, so a dying
      // component is matched by isNull and a living one by address.
      list.removeIf([o](const QPointer<QObject>& p) { return p.isNull() || p.data() == o; });
    }
    l.ownerOf.erase(it);
  }
}

bool MatchesName(const QObject* o, const QString& name) {
  return !o->objectName().isEmpty() && o->objectName().compare(name, Qt::CaseInsensitive) == 0;
}

// A nested frame is itself listed when it belongs to owner, but the walk stops there, since by
// default it owns its contents.
void Collect(const QObject* owner, const QObject* from, QList<QObject*>& out) {
  for (QObject* c : from->children()) {
    if (::Owner(c) == owner) out.append(c);
    if (!IsOwnerRoot(c)) Collect(owner, c, out);
  }
}

}  // namespace

bool IsOwnerRoot(const QObject* o) {
  return o && (InheritsFrom(o, "TForm") || InheritsFrom(o, "TFrame") || InheritsFrom(o, "TApplication"));
}

QObject* Owner(const QObject* component) {
  if (!component) return nullptr;
  auto it = Links().ownerOf.constFind(component);
  // A link whose owner has died reads null and falls through to the ancestors.
  if (it != Links().ownerOf.constEnd() && !it->isNull()) return it->data();
  for (QObject* p = component->parent(); p; p = p->parent())
    if (IsOwnerRoot(p)) return p;
  return nullptr;
}

// Explicitly owned components die with their owner, as VCL owners free what they own.
void SetOwner(QObject* component, QObject* owner) {
  if (!component) return;
  Forget(component);
  if (!owner) return;
  OwnerLinks& l = Links();
  l.ownerOf.insert(component, owner);
  // Tested before owned[owner] creates the entry, so a second component does not connect the
  // owner's signal again.
  bool firstOwned = !l.owned.contains(owner);
  l.owned[owner].append(component);
  QObject::connect(
      component, &QObject::destroyed, component, [component] { Forget(component); }, Qt::DirectConnection);
  if (firstOwned) {
    QObject::connect(owner, &QObject::destroyed, [owner] { FreeOwnedComponents(owner); });
  }
}

void FreeOwnedComponents(QObject* owner) {
  // Taking the list out first keeps it unchanged while the deletions run Forget; a component that
  // died along with an earlier one reads null and is skipped.
  auto list = Links().owned.take(owner);
  for (auto& p : list) {
    if (QObject* c = p.data()) {
      Links().ownerOf.remove(c);
      delete c;
    }
  }
}

QObject* FindComponent(const QObject* owner, const QString& name) {
  if (!owner || name.isEmpty()) return nullptr;
  auto it = Links().owned.constFind(owner);
  if (it != Links().owned.constEnd())
    for (const auto& p : *it)
      if (p && MatchesName(p.data(), name)) return p.data();
  // Breadth-first, so a component near the owner wins over a namesake deep inside.
  QList<const QObject*> level{owner};
  while (!level.isEmpty()) {
    QList<const QObject*> next;
    for (const QObject* o : level)
      for (QObject* c : o->children()) {
        if (MatchesName(c, name) && ::Owner(c) == owner) return c;
        if (!IsOwnerRoot(c)) next.append(c);
      }
    level = next;
  }
  return nullptr;
}

QList<QObject*> Components(const QObject* owner) {
  QList<QObject*> out;
  if (!owner) return out;
  Collect(owner, owner, out);
  // Adds components linked to owner from outside its tree; those inside it were already collected.
  auto it = Links().owned.constFind(owner);
  if (it != Links().owned.constEnd())
    for (const auto& p : *it)
      if (p && !out.contains(p.data())) out.append(p.data());
  return out;
}

QString ClassName(const QObject* o) { return o ? QString::fromLatin1(o->metaObject()->className()) : QString(); }

bool InheritsFrom(const QObject* o, const char* name) {
  for (const QMetaObject* m = o ? o->metaObject() : nullptr; m; m = m->superClass())
    if (qstrcmp(m->className(), name) == 0) return true;
  return false;
}

TComponent::TComponent(QObject* parent) : QObject(parent) {}
