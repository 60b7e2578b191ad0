#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

#include "core/dialogs.h"
#include "core/failurenumbers.h"

class QWidget;

namespace korvo {

// A failure with a number and a user-facing description, raised by classes on misuse
// and by operations that cannot complete.
class Failure : public std::runtime_error
{
public:
    Failure(long number, const QString& description);
    // A failure with the standard text of its number ("Invalid procedure call or argument").
    explicit Failure(long number);

    long number() const;
    QString description() const;

private:
    long m_number;
    QString m_description;
};

// A long operation that ended because the program was asked to close. Nobody is told: the
// program is going away.
class OperationStopped : public Failure
{
public:
    OperationStopped();
};

// Runs one user-level operation; the first failure skips the rest of it and is shown in a
// message box titled with the application name (a stopped operation shows nothing). Returns
// false when the operation failed.
bool runGuarded(QWidget* window, Dialogs::Icon icon, const std::function<void()>& operation);

// The standard text of a failure number; empty for numbers without one.
QString standardFailureText(long number);

// The text a failure shows: a Failure's own description, otherwise what() of the exception.
QString describeFailure(const std::exception& error);

} // namespace korvo
