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
    // Orders (column id, row id) keys by the lengths of the ids first: the cells of one
    // evaluation differ mostly in their columns, whose ids mostly differ in length.
    struct KeyLess {
        static bool Less(std::wstring_view a, std::wstring_view b)
        {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
        bool operator()(const std::pair<std::wstring_view, std::wstring_view>& a,
                        const std::pair<std::wstring_view, std::wstring_view>& b) const
        {
            if (Less(a.first, b.first)) return true;
            if (Less(b.first, a.first)) return false;
            return Less(a.second, b.second);
        }
    };
    // The (column id, row id) of every cell under evaluation.
    using Cells = std::set<std::pair<std::wstring_view, std::wstring_view>, KeyLess>;

    CCircularDependencyChecker(const CString& rowId, const CString& columnId, Cells* inProgress)
        : m_inProgress(inProgress)
    {
        auto [key, added] = m_inProgress->emplace(columnId.str(), rowId.str());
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
