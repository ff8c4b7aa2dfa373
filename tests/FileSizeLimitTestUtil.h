#pragma once
// A disk that takes only so many bytes of any file, without privileges: the
// system's limit on the size of a file a process writes (RLIMIT_FSIZE), with
// the signal a longer write raises ignored, so that the write fails with
// EFBIG where a full disk fails with ENOSPC. It binds every write of the
// process (or of a child process), so it is held only around the step that
// is to meet it.

#include <csignal>
#include <sys/resource.h>

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t ABytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FSaved);
        FHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FSaved;
        limit.rlim_cur = ABytes;
        FActive = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit() { Lift(); }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

    bool Active() const { return FActive; }
    // Back to the limit before (the destructor does it too).
    void Lift()
    {
        if (!FActive)
            return;
        ::setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FHandler);
        FActive = false;
    }

    // For a child process, between fork and exec (QProcess's child process
    // modifier): the limit and the ignored signal stay with the program run.
    static void ApplyInChild(rlim_t ABytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = ABytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

private:
    rlimit FSaved{};
    void (*FHandler)(int) = SIG_DFL;
    bool FActive = false;
};
