// Symbol visibility of the partfam libraries.
#pragma once

#if defined(_WIN32)
#if defined(PARTFAM_SHARED) && defined(PARTFAM_BUILDING)
#define PARTFAM_API __declspec(dllexport)
#elif defined(PARTFAM_SHARED)
// PARTFAM_SHARED without PARTFAM_BUILDING marks a client, which must import these symbols.
#define PARTFAM_API __declspec(dllimport)
#else
#define PARTFAM_API
#endif
#elif defined(__GNUC__)
// Keeps the symbols exported even under -fvisibility=hidden.
#define PARTFAM_API __attribute__((visibility("default")))
#else
#define PARTFAM_API
#endif
