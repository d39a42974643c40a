// Locale switches for tests. The process locale (what a careless host may set with setlocale)
// and the user's locale (what the environment names, read by the library without changing any
// locale). Each puts back what was there when it goes out of scope.
#pragma once

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>

namespace partfam_test {

constexpr const char* kGermanLocale = "de_DE.UTF-8";

// Whether the machine has the locale (scripts/deps installs de_DE.UTF-8).
inline bool LocaleInstalled(const char* name)
{
    locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) return false;
    freelocale(l);
    return true;
}

class ScopedProcessLocale {
public:
    explicit ScopedProcessLocale(const char* name)
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_saved = current ? current : "C";
        m_active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedProcessLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
    ScopedProcessLocale(const ScopedProcessLocale&) = delete;
    ScopedProcessLocale& operator=(const ScopedProcessLocale&) = delete;
    // false when the locale is not installed (the process locale is then unchanged).
    bool active() const { return m_active; }

private:
    std::string m_saved;
    bool m_active = false;
};

// Sets an environment variable; a null value unsets it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace partfam_test
