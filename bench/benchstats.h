#pragma once

#include <vector>

namespace korvo::bench {

// The middle value of a set of measurements (the upper one of an even count).
double median(std::vector<double> values);

} // namespace korvo::bench
