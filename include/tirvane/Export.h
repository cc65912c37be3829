// TIRVANE_API marks what the shared library exports: the library is built
// with hidden visibility, so everything else stays inside it.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define TIRVANE_API __attribute__((visibility("default")))
#else
#define TIRVANE_API
#endif
