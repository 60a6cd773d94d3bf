// The Paradox validity-check reader: every part of a .VAL, from memory and from a file.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::val(data, size);
}
