#pragma once

#include "core/failure.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace korvo::test {

// The lines every conversion test puts into a document and expects back: English, Chinese, and
// the two mixed with a number.
QStringList documentLines();

// The Failure an operation throws; nothing when it succeeds.
std::optional<Failure> failureOf(const std::function<void()>& operation);

} // namespace korvo::test
