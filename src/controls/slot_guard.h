#pragma once

#include "controls/error_handler.h"

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// Where Qt enters our code (a click, a timer, a signal of a record set, an
// event handler) an error ends here: it goes to the application's handler
// and never unwinds through Qt's own frames, which are not built for it.

// Runs `f`; false when it threw.
template <class F> bool RunGuarded(QObject* context, F&& f)
{
    try {
        f();
        return true;
    } catch (...) {
        HandleAppException(context, std::current_exception());
        return false;
    }
}

// Runs `f` and gives its answer, or `failed` when it threw (an event filter).
template <class F> bool RunGuarded(QObject* context, bool failed, F&& f)
{
    try {
        return f();
    } catch (...) {
        HandleAppException(context, std::current_exception());
        return failed;
    }
}

namespace slot_guard_detail {

template <class F, class Tuple, std::size_t... I>
constexpr bool invocableWith(std::index_sequence<I...>)
{
    return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
}

// Calls `f` with as many of the leading arguments as it takes, as Qt does.
template <std::size_t N, class F, class Tuple> void callWithLeading(F& f, const Tuple& args)
{
    if constexpr (invocableWith<F, Tuple>(std::make_index_sequence<N>{})) {
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            std::invoke(f, std::get<I>(args)...);
        }
        (std::make_index_sequence<N>{});
    } else {
        static_assert(N > 0, "the slot cannot take the signal's arguments");
        if constexpr (N > 0)
            callWithLeading<N - 1>(f, args);
    }
}

} // namespace slot_guard_detail

// A slot for connect(): `f` takes the signal's leading arguments, as a slot
// may.
template <class F> auto Guarded(QObject* context, F f)
{
    return [context, f = std::move(f)](auto&&... args) mutable {
        RunGuarded(context, [&] {
            const auto all = std::tie(args...);
            slot_guard_detail::callWithLeading<sizeof...(args)>(f, all);
        });
    };
}

// A member slot of `object`.
template <class O, class T, class R, class... A>
auto Guarded(O* object, R (T::*slot)(A...)) requires std::is_base_of_v<T, O>
{
    return Guarded(object, [object, slot](A... args) { (object->*slot)(args...); });
}
