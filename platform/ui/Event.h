#pragma once
// A bound handler that may be unassigned: one target object plus one method, readable and
// comparable (unlike a Qt signal). A destroyed target reads as unassigned.

#include <functional>
#include <utility>

#include <QObject>
#include <QPointer>

template <class R, class... A>
class TEventR {
 public:
  TEventR() = default;
  template <class T>
  TEventR(T* obj, R (T::*m)(A...)) : target_(obj), fn_([obj, m](A... a) -> R { return (obj->*m)(std::forward<A>(a)...); }) {}
  // A free handler bound to a target object (tests, hosts that are not QObjects' methods).
  TEventR(QObject* obj, std::function<R(A...)> f) : target_(obj), fn_(std::move(f)) {}

  explicit operator bool() const { return fn_ && !target_.isNull(); }
  bool BoundTo(const QObject* o) const { return o && target_.data() == o && bool(*this); }
  QObject* Target() const { return target_.data(); }
  R operator()(A... a) const { return fn_(std::forward<A>(a)...); }
  void Clear() { target_.clear(); fn_ = nullptr; }

 private:
  QPointer<QObject> target_;
  std::function<R(A...)> fn_;
};

template <class... A>
using TEvent = TEventR<void, A...>;

using TNotifyEvent = TEvent<QObject*>;
