#pragma once

// Symbols of the qvcommon library stay visible to modules built with hidden visibility.
#if defined(__GNUC__)
#define QVCOMMON_EXPORT __attribute__((visibility("default")))
#else
#define QVCOMMON_EXPORT
#endif
