/*
 * Shared test fixtures: the sample lines that conversion tests write and read back, and failureOf,
 * which runs an operation and returns the Failure it throws.
 */
#include "support/documentlines.h"

namespace korvo::test {

QStringList documentLines()
{
    return {
        QStringLiteral("KORVO reads this line aloud."),
        QStringLiteral("第二行：你好，世界。"),
        QStringLiteral("Mixed 中文 and English, 3 words."),
    };
}

std::optional<Failure> failureOf(const std::function<void()>& operation)
{
    // Only Failure is caught. Any other exception passes through to the test.
    try {
        operation();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

} // namespace korvo::test
