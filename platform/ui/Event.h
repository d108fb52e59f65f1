#pragma once
// A bound handler that may be unassigned: one target object plus one method, readable and
// comparable (unlike a Qt signal). A destroyed target reads as unassigned.

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QPointer>

template <class R, class... A>
class TEventR {
 public:
  TEventR() = default;
  // While the target's own destructor has run and a base's is running (a widget's children go,
  // focus moves, their events fire), the object is no T any more: the handler is skipped then.
  template <class T>
  TEventR(T* obj, R (T::*m)(A...))
      : target_(obj), fn_([obj, m](A... a) -> R {
          if (!dynamic_cast<T*>(static_cast<QObject*>(obj))) {
            if constexpr (std::is_void_v<R>) return;
            else return R{};
          }
          return (obj->*m)(std::forward<A>(a)...);
        }) {}
  // Any callable bound to a target object (a lambda, a std::function): the handler counts as
  // assigned while the target lives.
  template <class F>
    requires(!std::is_member_function_pointer_v<std::decay_t<F>> && std::is_invocable_r_v<R, F&, A...>)
  TEventR(QObject* obj, F&& f) : target_(obj), fn_(std::forward<F>(f)) {}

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
