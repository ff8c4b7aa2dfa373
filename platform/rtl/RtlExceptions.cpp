// The exception base of the whole system (a QString message) and the
// operating-system errors raised from an error code.

#include "RtlExceptions.h"

#include <cstring>

const char *Exception::what() const noexcept
{
    return m_utf8.constData();
}

void RaiseLastOSError(int errorCode)
{
    char buf[256];
    const char *text = strerror_r(errorCode, buf, sizeof buf);
    throw EOSError(QStringLiteral("System Error.  Code: %1.\n%2").arg(errorCode).arg(QString::fromLocal8Bit(text)),
                   errorCode);
}
