#pragma once
// Scope guards: an action that runs when a scope ends, always (a state put
// back) or only when it ends by an exception (a half-done step undone).
//
//   const TScopeExit restore([&] { FFlag = old; });
//   const TScopeFailure undo([&] { delete module; });
//
// While an exception is on its way, an error of the action is dropped, so
// that the first error is the one that goes on.

#include <exception>
#include <utility>

// Marks the memory an action wrote while an exception is on its way as seen:
// GCC 12 (-O2 and up) may otherwise drop such stores of an inlined action as
// dead before the unwinder resumes. Every guard of the program whose cleanup
// runs inline calls it after its action.
inline void ScopeCleanupDone() noexcept
{
    asm volatile("" ::: "memory");
}

template <typename F>
class TScopeExit {
public:
    explicit TScopeExit(F action) : m_action(std::move(action)), m_exceptions(std::uncaught_exceptions()) {}
    ~TScopeExit() noexcept(false)
    {
        if (std::uncaught_exceptions() <= m_exceptions) {
            m_action();
            return;
        }
        try {
            m_action();
        } catch (...) {
        }
        ScopeCleanupDone();
    }
    TScopeExit(const TScopeExit &) = delete;
    TScopeExit &operator=(const TScopeExit &) = delete;

private:
    F m_action;
    int m_exceptions;
};

template <typename F>
class TScopeFailure {
public:
    explicit TScopeFailure(F action) : m_action(std::move(action)), m_exceptions(std::uncaught_exceptions()) {}
    ~TScopeFailure()
    {
        if (std::uncaught_exceptions() <= m_exceptions)
            return;
        try {
            m_action();
        } catch (...) {
        }
        ScopeCleanupDone();
    }
    TScopeFailure(const TScopeFailure &) = delete;
    TScopeFailure &operator=(const TScopeFailure &) = delete;

private:
    F m_action;
    int m_exceptions;
};
