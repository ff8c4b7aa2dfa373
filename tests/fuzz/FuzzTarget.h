#pragma once
// What the fuzz targets share: a finding aborts with its reason, and one
// input runs through a routine that may throw nothing.

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace fuzz {

// A broken promise: the reason on standard error, then abort.
[[noreturn]] inline void Finding(const char *AWhat)
{
    std::fprintf(stderr, "%s\n", AWhat);
    std::abort();
}

inline void Check(bool ACondition, const char *AWhat)
{
    if (!ACondition)
        Finding(AWhat);
}

// Runs AExercise on the input; any exception escaping it is a finding.
template <class F>
int RunInput(const uint8_t *AData, size_t ASize, F &&AExercise)
{
    try {
        AExercise(QByteArray(reinterpret_cast<const char *>(AData), qsizetype(ASize)));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
        std::abort();
    } catch (...) {
        Finding("unexpected exception");
    }
    return 0;
}

} // namespace fuzz
