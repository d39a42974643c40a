// One reference evaluator for every family a fuzz target opens: reading the unit database is
// slow, so each family gets a CUnitEvaluatorRef to the same evaluator.
#pragma once

#include <partfam/unit_evaluator.h>

namespace partfam::fuzz {

inline CUnitEvaluator& Units()
{
    static CUnitEvaluator units;
    return units;
}

}  // namespace partfam::fuzz
