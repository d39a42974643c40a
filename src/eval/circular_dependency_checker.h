// The guard that stops an evaluation from re-entering a cell that is already being evaluated.
#pragma once

#include <partfam/platform.h>

#include <set>
#include <string_view>
#include <utility>

namespace partfam {

// Marks (row, column) as under evaluation for the guard's lifetime, unless it already is: then
// IsCircular() is true and the mark stays with the guard that made it.
//
// The ids are held as views, not copied, so they must outlive the guard; temporaries are refused.
class CCircularDependencyChecker {
public:
    // The (row id, column id) of every cell under evaluation.
    using Cells = std::set<std::pair<std::wstring_view, std::wstring_view>>;

    CCircularDependencyChecker(const CString& rowId, const CString& columnId, Cells* inProgress)
        : m_inProgress(inProgress)
    {
        auto [key, added] = m_inProgress->emplace(rowId.str(), columnId.str());
        m_circular = !added;
        m_key = key;
    }
    CCircularDependencyChecker(const CString&& rowId, const CString& columnId, Cells* inProgress) = delete;
    CCircularDependencyChecker(const CString& rowId, const CString&& columnId, Cells* inProgress) = delete;
    virtual ~CCircularDependencyChecker()
    {
        if (!m_circular) m_inProgress->erase(m_key);
    }
    CCircularDependencyChecker(const CCircularDependencyChecker&) = delete;
    CCircularDependencyChecker& operator=(const CCircularDependencyChecker&) = delete;

    bool IsCircular() const { return m_circular; }

private:
    Cells* m_inProgress;
    Cells::iterator m_key;
    bool m_circular = false;
};

}  // namespace partfam
