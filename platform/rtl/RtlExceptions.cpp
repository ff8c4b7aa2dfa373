// The exception base of the whole system (a QString message) and the
// operating-system errors raised from an error code.

#include "RtlExceptions.h"

#include "RtlFileErrors.h"

const char *Exception::what() const noexcept
{
    return m_utf8.constData();
}

void RaiseLastOSError(int errorCode)
{
    throw EOSError(QStringLiteral("Chyba systému (kód %1): %2.").arg(errorCode).arg(SysErrorReason(errorCode)),
                   errorCode);
}
