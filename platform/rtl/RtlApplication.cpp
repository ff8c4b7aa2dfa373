// The application-wide handler of exceptions that no code handles, so that
// none crosses the Qt event loop; EAbort passes silently.

#include "RtlApplication.h"

#include <cstdio>

namespace {

void StdErrHandler(const std::exception &AError)
{
    std::fprintf(stderr, "Error: %s\n", AError.what());
}

TApplicationExceptionHandler g_handler = &StdErrHandler;

} // namespace

void SetApplicationExceptionHandler(TApplicationExceptionHandler AHandler)
{
    g_handler = AHandler ? AHandler : &StdErrHandler;
}

TApplicationExceptionHandler ApplicationExceptionHandler()
{
    return g_handler;
}

void ApplicationHandleException(std::exception_ptr AError) noexcept
{
    if (!AError)
        return;
    try {
        std::rethrow_exception(AError);
    } catch (...) {
        ApplicationHandleException();
    }
}

void ApplicationHandleException() noexcept
{
    try {
        throw;
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        try {
            g_handler(e);
        } catch (...) {
        }
    } catch (...) {
        try {
            g_handler(Exception(QStringLiteral("Neznámá chyba")));
        } catch (...) {
        }
    }
}
