#pragma once
// The application's handler of exceptions that no code handles: what a slot
// or an event handler catches it passes on here, so no exception crosses the
// Qt event loop. The application installs a handler that shows the message;
// the one it starts with writes it to standard error.
//
// EAbort is the silent exception: it ends an operation without a message.

#include "RtlExceptions.h"

#include <exception>
#include <type_traits>
#include <utility>

class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    using Exception::Exception;
};

using TApplicationExceptionHandler = void (*)(const std::exception &AError);

// nullptr restores the handler writing to standard error.
void SetApplicationExceptionHandler(TApplicationExceptionHandler AHandler);
TApplicationExceptionHandler ApplicationExceptionHandler();

// Call inside a catch block: passes the exception being handled to the
// handler; EAbort is dropped silently, and an exception of another kind is
// reported as "Neznámá chyba".
void ApplicationHandleException() noexcept;
// The same for an exception held as a pointer (one caught earlier).
void ApplicationHandleException(std::exception_ptr AError) noexcept;

// Calls an event handler when one is assigned; an exception it raises goes
// to ApplicationHandleException. Returns false when the handler raised.
template <class THandler, class... TArgs>
bool JxCallHandler(const THandler &AHandler, TArgs &&...AArgs) noexcept
{
    try {
        if constexpr (std::is_constructible_v<bool, const THandler &>) {
            if (!AHandler)
                return true;
        }
        AHandler(std::forward<TArgs>(AArgs)...);
        return true;
    } catch (...) {
        ApplicationHandleException();
        return false;
    }
}
