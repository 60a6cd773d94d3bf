// The single-key index readers (.ndx, .ntx, .idx): read and walk, then the key check.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::index(data, size);
}
