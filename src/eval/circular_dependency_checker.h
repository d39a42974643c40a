// The guard that stops an evaluation from re-entering a cell that is already being evaluated.
#pragma once

#include <partfam/platform.h>

#include <set>

namespace partfam {

// Marks (row, column) as under evaluation for the guard's lifetime, unless it already is: then
// IsCircular() is true and the mark stays with the guard that made it.
class CCircularDependencyChecker {
public:
    CCircularDependencyChecker(const CString& rowId, const CString& columnId, std::set<CString>* inProgress)
        : m_inProgress(inProgress)
    {
        // Joined by a NUL, which no id can hold: ids may hold '{', and "a{b" + "c" must not meet
        // "a" + "b{c".
        std::wstring& key = m_key.str();
        key.reserve(rowId.str().size() + columnId.str().size() + 1);
        key = rowId.str();
        key += L'\0';
        key += columnId.str();
        m_circular = !m_inProgress->insert(m_key).second;
    }
    virtual ~CCircularDependencyChecker()
    {
        if (!m_circular) m_inProgress->erase(m_key);
    }
    CCircularDependencyChecker(const CCircularDependencyChecker&) = delete;
    CCircularDependencyChecker& operator=(const CCircularDependencyChecker&) = delete;

    bool IsCircular() const { return m_circular; }

private:
    std::set<CString>* m_inProgress;
    CString m_key;
    bool m_circular = false;
};

}  // namespace partfam
