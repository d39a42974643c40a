// Private locale objects of the platform layer. Never used to change the process locale.
#pragma once

#include <locale.h>

namespace partfam {

// A C.UTF-8 locale object made once: C conventions for numbers, Unicode case and classes.
locale_t CLocale();

// Makes the calling thread use CLocale() for its lifetime and restores what was there; the
// process locale is never touched.
class ScopedCLocale {
public:
    ScopedCLocale() : m_old(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(m_old); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_old;
};

}  // namespace partfam
