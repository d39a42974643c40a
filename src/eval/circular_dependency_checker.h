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

    // spare, when given, is a node of the set kept between guards: the mark is made in it and
    // taken back into it, so that evaluating cell after cell allocates no node.
    CCircularDependencyChecker(const CString& rowId, const CString& columnId, Cells* inProgress,
                               Cells::node_type* spare = nullptr)
        : m_inProgress(inProgress), m_spare(spare)
    {
        const Cells::value_type cell(columnId.str(), rowId.str());
        if (m_spare == nullptr || m_spare->empty()) {
            auto [key, added] = m_inProgress->insert(cell);
            Mark(key, added);
            return;
        }
        m_spare->value() = cell;
        auto inserted = m_inProgress->insert(std::move(*m_spare));
        if (!inserted.inserted) *m_spare = std::move(inserted.node);
        Mark(inserted.position, inserted.inserted);
    }
    CCircularDependencyChecker(const CString&& rowId, const CString& columnId, Cells* inProgress,
                               Cells::node_type* spare = nullptr) = delete;
    CCircularDependencyChecker(const CString& rowId, const CString&& columnId, Cells* inProgress,
                               Cells::node_type* spare = nullptr) = delete;
    virtual ~CCircularDependencyChecker()
    {
        if (m_circular) return;
        if (m_spare != nullptr) {
            *m_spare = m_inProgress->extract(m_key);
        } else {
            m_inProgress->erase(m_key);
        }
    }
    CCircularDependencyChecker(const CCircularDependencyChecker&) = delete;
    CCircularDependencyChecker& operator=(const CCircularDependencyChecker&) = delete;

    bool IsCircular() const { return m_circular; }

private:
    void Mark(Cells::iterator key, bool added)
    {
        m_key = key;
        m_circular = !added;
    }

    Cells* m_inProgress;
    Cells::node_type* m_spare;
    Cells::iterator m_key;
    bool m_circular = false;
};

}  // namespace partfam
