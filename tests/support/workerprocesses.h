#pragma once

#include <QtGlobal>

#include <vector>

namespace korvo::test {

// The render workers that this process started and that have not been reaped yet.
std::vector<qint64> renderWorkerProcesses();
// Whether the process (anyone's) has ended, or ends within limitMs.
bool processEnds(qint64 pid, int limitMs);

} // namespace korvo::test
