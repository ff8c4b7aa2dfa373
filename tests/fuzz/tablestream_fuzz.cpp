// Fuzz entry: the input is read as a table stream every way a reader can.
// The data-access errors a damaged stream causes are expected; any other
// exception, a crash or a sanitizer report is a finding.

#include "TableStreamExercise.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        tstest::ExerciseTableStream(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "unexpected exception\n");
        std::abort();
    }
    return 0;
}
