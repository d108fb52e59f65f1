#pragma once
// The owner model. Name = objectName. A component's owner is the explicit owner given to it, or else
// the nearest enclosing form or frame (an "owner root"); FindComponent searches what an owner owns,
// whatever panel it sits in.

#include <QList>
#include <QObject>
#include <QString>

// The owner of a component: explicit link, else the nearest ancestor that is an owner root.
QObject* Owner(const QObject* component);
// Gives a component an explicit owner (may differ from its visual parent). When the owner is
// destroyed, the components it explicitly owns are destroyed with it. nullptr removes the link.
void SetOwner(QObject* component, QObject* owner);
// Destroys what `owner` explicitly owns now (the application does so while it still can).
void FreeOwnedComponents(QObject* owner);
// The component owned by `owner` whose Name is `name` (case-insensitive), or nullptr.
QObject* FindComponent(const QObject* owner, const QString& name);
template <class T>
T* FindComponentAs(const QObject* owner, const QString& name) {
  return dynamic_cast<T*>(FindComponent(owner, name));
}
// Every component owned by `owner`, in creation order of the tree walk.
QList<QObject*> Components(const QObject* owner);
// Forms and frames (and the application) own what is built inside them.
bool IsOwnerRoot(const QObject* o);
// The class name a path segment ":CLASS" matches (the C++ class carries the VCL name).
QString ClassName(const QObject* o);
// True when `o` is of class `name` or derives from it.
bool InheritsFrom(const QObject* o, const char* name);

// Non-visual component base: actions, action lists, menus, image lists.
class TComponent : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)
 public:
  explicit TComponent(QObject* parent = nullptr);
  QString Name() const { return objectName(); }
  void SetName(const QString& n) { setObjectName(n); }
  int Tag() const { return tag_; }
  void SetTag(int t) { tag_ = t; }
  QObject* Owner() const { return ::Owner(this); }
  QObject* FindComponent(const QString& name) const { return ::FindComponent(this, name); }

 private:
  int tag_ = 0;
};
