#pragma once

#if defined(__GNUC__)
#define ZEL_EXPORT __attribute__((visibility("default")))
#else
#define ZEL_EXPORT
#endif

extern "C" {
// The installation root directory as a newly allocated text; the caller releases it with free().
// The root is the host's setting (zelSetInstallRoot) when one is made, otherwise the
// installation prefix of the running program: the parent of the directory holding it
// (/proc/self/exe), as programs live in <prefix>/bin. Null when neither is known.
ZEL_EXPORT char* zelGetInstallRoot(void);
// The host's setting of the installation root; null or empty goes back to the default.
ZEL_EXPORT void zelSetInstallRoot(const char* root);
}
