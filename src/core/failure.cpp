/*
 * Builds numbered failures whose description also becomes what(), maps a few numbers to their
 * standard texts, and runs an operation so that any std::exception it throws ends as one message.
 */
#include "core/failure.h"

namespace korvo {

Failure::Failure(long number, const QString& description)
    : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
{
}

// A number the switch below does not list gets an empty description, and so an empty what().
Failure::Failure(long number) : Failure(number, standardFailureText(number)) {}

OperationStopped::OperationStopped()
    : Failure(FailureNumber::kStopped,
              QStringLiteral("The operation was stopped because the program is closing."))
{
}

long Failure::number() const
{
    return m_number;
}

QString Failure::description() const
{
    return m_description;
}

QString standardFailureText(long number)
{
    using namespace FailureNumber;
    switch (number) {
    case kInvalidArgument:
        return QStringLiteral("Invalid procedure call or argument");
    case kOverflow:
        return QStringLiteral("Overflow");
    case kSubscriptOutOfRange:
        return QStringLiteral("Subscript out of range");
    case kTypeMismatch:
        return QStringLiteral("Type mismatch");
    case kInputPastEnd:
        return QStringLiteral("Input past end of file");
    case kFileAccess:
        return QStringLiteral("Path/File access error");
    case kInvalidPropertyValue:
        return QStringLiteral("Invalid property value");
    default:
        return {};
    }
}

QString describeFailure(const std::exception& error)
{
    // A Failure gives its own QString; any other exception gives what(), read as local 8-bit text.
    if (const auto* failure = dynamic_cast<const Failure*>(&error))
        return failure->description();
    return QString::fromLocal8Bit(error.what());
}

bool runGuarded(QWidget* window, Dialogs::Icon icon, const std::function<void()>& operation)
{
    // OperationStopped is caught before std::exception, from which it derives, so a stopped
    // operation returns false with no message; exceptions not derived from std::exception pass
    // through.
    try {
        operation();
        return true;
    } catch (const OperationStopped&) {
    } catch (const std::exception& error) {
        dialogs().message(window, describeFailure(error), icon);
    }
    return false;
}

} // namespace korvo
