#include "core/failure.h"

namespace korvo {

Failure::Failure(long number, const QString& description)
    : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
{
}

OperationStopped::OperationStopped()
    : Failure(18, QStringLiteral("The operation was stopped because the program is closing."))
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

QString describeFailure(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const Failure*>(&error))
        return failure->description();
    return QString::fromLocal8Bit(error.what());
}

bool runGuarded(QWidget* window, Dialogs::Icon icon, const std::function<void()>& operation)
{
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
