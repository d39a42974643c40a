// Symbol visibility of the reference evaluator library, partfam_units.
#pragma once

#if defined(_WIN32)
#if defined(PARTFAM_SHARED) && defined(PARTFAM_UNITS_BUILDING)
// Needs both macros, so only the library's own build exports.
#define PARTFAM_UNITS_API __declspec(dllexport)
#elif defined(PARTFAM_SHARED)
// PARTFAM_SHARED alone means a client importing from the DLL.
#define PARTFAM_UNITS_API __declspec(dllimport)
#else
#define PARTFAM_UNITS_API
#endif
#elif defined(__GNUC__)
// Keeps symbols exported even under -fvisibility=hidden.
#define PARTFAM_UNITS_API __attribute__((visibility("default")))
#else
#define PARTFAM_UNITS_API
#endif
