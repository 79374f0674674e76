#pragma once

// A reference to a callable, not owning it: two pointers, no allocation
// (std::function allocates for a lambda that captures more than a pointer
// or two). The callable must outlive the reference: pass a lambda straight
// as an argument, or name it first and pass the name. A default-made
// reference refers to nothing and converts to false.

#include <memory>
#include <type_traits>
#include <utility>

namespace tarvic {

template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    FunctionRef() = default;

    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                          std::is_invocable_r_v<R, F&, Args...>>>
    FunctionRef(F&& f) noexcept  // NOLINT(google-explicit-constructor): a reference to f
        : m_callable(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          m_call([](void* callable, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(callable))(
                  std::forward<Args>(args)...);
          })
    {
    }

    R operator()(Args... args) const { return m_call(m_callable, std::forward<Args>(args)...); }

    explicit operator bool() const noexcept { return m_call != nullptr; }

private:
    void* m_callable = nullptr;
    R (*m_call)(void*, Args...) = nullptr;
};

}  // namespace tarvic
