// The guard that stops an evaluation from re-entering a cell that is already being evaluated.
#pragma once

#include <partfam/platform.h>

#include <set>
#include <utility>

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
        CString key;
        std::wstring& text = key.str();
        text.reserve(rowId.str().size() + columnId.str().size() + 1);
        text = rowId.str();
        text += L'\0';
        text += columnId.str();
        // The key moves into the set, and the guard keeps its place there for the release.
        auto inserted = m_inProgress->insert(std::move(key));
        m_entry = inserted.first;
        m_circular = !inserted.second;
    }
    virtual ~CCircularDependencyChecker()
    {
        if (!m_circular) m_inProgress->erase(m_entry);
    }
    CCircularDependencyChecker(const CCircularDependencyChecker&) = delete;
    CCircularDependencyChecker& operator=(const CCircularDependencyChecker&) = delete;

    bool IsCircular() const { return m_circular; }

private:
    std::set<CString>* m_inProgress;
    std::set<CString>::iterator m_entry;
    bool m_circular = false;
};

}  // namespace partfam
