#include "gui/qtdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace korvo;

TEST(QtFontChooserTest, KeepsSizesWithinTheLimitsAndReturnsEffectsAndColour)
{
    const struct
    {
        int typed;
        int returned;
    } cases[] = {{100, 72}, {2, 8}, {10, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QtDialogs chooser;
        QFont initial(QStringLiteral("DejaVu Sans"));
        initial.setPointSize(12);
        initial.setUnderline(true);
        // Act inside the chooser's own event loop, then accept it.
        QTimer::singleShot(0, [&] {
            QWidget* window = QApplication::activeModalWidget();
            ASSERT_NE(window, nullptr);
            window->findChild<QSpinBox*>(QStringLiteral("size"))->setValue(c.typed);
            for (QCheckBox* box : window->findChildren<QCheckBox*>())
                box->setChecked(true); // strike-out too
            static_cast<QDialog*>(window)->accept();
        });
        const auto chosen = chooser.textFont(nullptr, {initial, QColor(10, 20, 30)}, 8, 72);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->font.pointSize(), c.returned);
        EXPECT_TRUE(chosen->font.underline());
        EXPECT_TRUE(chosen->font.strikeOut());
        EXPECT_EQ(chosen->colour, QColor(10, 20, 30));
    }
}
