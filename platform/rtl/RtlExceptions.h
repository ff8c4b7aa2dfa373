#pragma once
// Exception base of the whole system: every error carries a QString message
// (Czech for our own messages, English where the runtime raises it).

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    ~Exception() override = default;

    const QString &Message() const noexcept { return m_message; }
    void SetMessage(const QString &message) { m_message = message; m_utf8 = m_message.toUtf8(); }
    const char *what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8; // what() hands this out, so it is filled eagerly
};

// A list index out of bounds, a duplicate refused by a sorted list.
class EListError : public Exception { using Exception::Exception; };
// A text or a value that does not convert to the requested type.
class EConvertError : public Exception { using Exception::Exception; };
// A variant operation that the value's kind does not allow.
class EVariantError : public Exception { using Exception::Exception; };
// A value outside the range of its target.
class ERangeError : public Exception { using Exception::Exception; };
// A thread operation that failed.
class EThread : public Exception { using Exception::Exception; };
// An operating-system call that failed; ErrorCode is errno.
class EOSError : public Exception {
public:
    EOSError(QString message, int errorCode) : Exception(std::move(message)), m_errorCode(errorCode) {}
    int ErrorCode() const noexcept { return m_errorCode; }
private:
    int m_errorCode;
};
// Stream read or write failures.
class EStreamError : public Exception { using Exception::Exception; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };

// Raises EOSError for errno: "Chyba systému (kód %d): <reason>." with the
// reason in Czech (SysErrorReason).
[[noreturn]] void RaiseLastOSError(int errorCode);
