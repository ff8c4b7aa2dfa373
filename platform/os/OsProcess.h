#pragma once
// Starting another program without waiting for it.
//
// The launcher is an interface so that callers can be tested without
// starting anything. Programs are started with an argument list, never
// through a shell, so no argument is ever split or interpreted.

#include <QString>
#include <QStringList>

class IOsProcessLauncher {
public:
    virtual ~IOsProcessLauncher() = default;
    // Starts AProgram with AArguments in the caller's environment and current
    // folder and returns at once; false when the program could not be started.
    virtual bool StartDetached(const QString &AProgram, const QStringList &AArguments) = 0;
};

// The real launcher (QProcess::startDetached).
class TOsProcessLauncher final : public IOsProcessLauncher {
public:
    bool StartDetached(const QString &AProgram, const QStringList &AArguments) override;
};
