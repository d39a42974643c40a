// The guard that stops an evaluation from re-entering a cell that is already being evaluated.
#pragma once

#include <partfam/platform.h>

#include <utility>
#include <vector>

namespace partfam {

// Marks (row, column) as under evaluation for the guard's lifetime, unless it already is: then
// IsCircular() is true and the mark stays with the guard that made it.
//
// The cells under evaluation form a stack, as the guards are nested scopes: a guard pushes its
// cell and pops it again, and the ids are held by reference, not copied, so an evaluation costs
// no allocation. The ids must outlive the guard; temporaries are refused.
class CCircularDependencyChecker {
public:
    // The row id and the column id of a cell.
    using Cells = std::vector<std::pair<const CString*, const CString*>>;

    CCircularDependencyChecker(const CString& rowId, const CString& columnId, Cells* inProgress)
        : m_inProgress(inProgress)
    {
        // A chain of formulas is a few cells deep: a scan beats any index. The column differs
        // more often than the row, so it is compared first.
        for (const auto& [row, column] : *m_inProgress) {
            if (*column == columnId && *row == rowId) {
                m_circular = true;
                return;
            }
        }
        m_inProgress->emplace_back(&rowId, &columnId);
    }
    CCircularDependencyChecker(const CString&& rowId, const CString& columnId, Cells* inProgress) = delete;
    CCircularDependencyChecker(const CString& rowId, const CString&& columnId, Cells* inProgress) = delete;
    virtual ~CCircularDependencyChecker()
    {
        if (!m_circular) m_inProgress->pop_back();
    }
    CCircularDependencyChecker(const CCircularDependencyChecker&) = delete;
    CCircularDependencyChecker& operator=(const CCircularDependencyChecker&) = delete;

    bool IsCircular() const { return m_circular; }

private:
    Cells* m_inProgress;
    bool m_circular = false;
};

}  // namespace partfam
