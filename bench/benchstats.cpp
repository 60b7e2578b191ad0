/*
 * Sorts a copy and takes the element at size / 2; an empty set gives 0.
 */
#include "benchstats.h"

#include <algorithm>

namespace korvo::bench {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace korvo::bench
