/*
 * Checks runGuarded, which runs a function and reports anything it throws in a dialog, and the
 * number helpers leadingNumber, roundHalfEven and toInt16.
 */
#include "core/failure.h"
#include "core/numbers.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"

#include <gtest/gtest.h>

using namespace korvo;

TEST(RunGuarded, ShowsTheFirstFailureAndSkipsTheRest)
{
    test::RecordingDialogs dialogs;
    bool reachedAfterFailure = false;
    // A thrown Failure ends the function at once, makes runGuarded return false and shows the
    // Failure's text with the icon passed in.
    EXPECT_FALSE(runGuarded(nullptr, Dialogs::Icon::Critical, [&] {
        throw Failure(5, QStringLiteral("Invalid procedure call or argument"));
        reachedAfterFailure = true;
    }));
    EXPECT_FALSE(reachedAfterFailure);
    // A standard exception is reported too, with its what() text.
    EXPECT_FALSE(runGuarded(nullptr, Dialogs::Icon::Information,
                            [] { throw std::runtime_error("disk full"); }));
    // A function that returns normally gives true and shows nothing, so two dialogs are shown in
    // all.
    EXPECT_TRUE(runGuarded(nullptr, Dialogs::Icon::Information, [] {}));

    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Invalid procedure call or argument"));
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Critical);
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("disk full"));
}

TEST(Numbers, LeadingNumberRoundingAndConversion)
{
    EXPECT_EQ(leadingNumber(QStringLiteral("12abc")), 12.0);
    EXPECT_EQ(leadingNumber(QStringLiteral("")), 0.0);
    EXPECT_EQ(leadingNumber(QStringLiteral("-1.5")), -1.5);
    EXPECT_EQ(leadingNumber(QStringLiteral("x1")), 0.0);

    // Halves round to the even neighbour: 0.5 goes to 0, 1.5 and 2.5 go to 2, and -2.5 goes to -2;
    // 2.6 is not a tie, so it goes to 3.
    const std::pair<double, double> halves[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {2.6, 3}};
    for (const auto& [value, rounded] : halves)
        EXPECT_EQ(roundHalfEven(value), rounded) << value;

    EXPECT_EQ(toInt16(QStringLiteral("1")), 1);
    // "2.5" gives 2, the same half-even rounding.
    EXPECT_EQ(toInt16(QStringLiteral("2.5")), 2);
    EXPECT_EQ(toInt16(QStringLiteral("-32768")), -32768);
    // Text that is not a number fails with 13 and values beyond the 16-bit range fail with 6,
    // while -32768 is still accepted.
    const std::pair<const char*, long> failures[] = {
        {"", 13}, {".", 13}, {"1x", 13}, {"32768", 6}, {"1e9", 6}};
    for (const auto& [text, number] : failures) {
        try {
            toInt16(QString::fromLatin1(text));
            ADD_FAILURE() << text;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), number) << text;
        }
    }
}
