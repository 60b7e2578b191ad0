/*
 * Drives the Qt font chooser and file dialogs from a zero-delay timer that fires inside each modal
 * dialog's own event loop, finds the dialog's widgets by object name, acts on or inspects them,
 * and then accepts or rejects the dialog. The font tests check size clamping, the return of
 * effects and colour, the substitute for a face that is not installed, and style names translated
 * under the global languageIndex, which the style test restores. The file dialog test points
 * QSettings at a temporary folder so no stored column widths apply, then measures the header
 * against the viewport and the column contents.
 */
#include "core/messages.h"
#include "gui/fontchooser.h"
#include "gui/qtdialogs.h"
#include "support/testfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <functional>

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
            // The timer fires only once the chooser's exec has started, so the active modal widget
            // is the chooser itself.
            QWidget* window = QApplication::activeModalWidget();
            ASSERT_NE(window, nullptr);
            window->findChild<QSpinBox*>(QStringLiteral("size"))->setValue(c.typed);
            // Checking every box turns on strike-out as well as the underline the initial font
            // already has, so both effects are expected back.
            for (QCheckBox* box : window->findChildren<QCheckBox*>())
                box->setChecked(true); // strike-out too
            static_cast<QDialog*>(window)->accept();
        });
        // The last two arguments are the size limits; the colour given in the ColouredFont comes
        // back unchanged with the font.
        const auto chosen = chooser.textFont(nullptr, {initial, QColor(10, 20, 30)}, 8, 72);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->font.pointSize(), c.returned);
        EXPECT_TRUE(chosen->font.underline());
        EXPECT_TRUE(chosen->font.strikeOut());
        EXPECT_EQ(chosen->colour, QColor(10, 20, 30));
    }
}

namespace {

// Opens the text font chooser on initial, lets inspect look at it, and cancels it.
void lookAtFontChooser(const StyleDialogs::ColouredFont& initial,
                       const std::function<void(QWidget&)>& inspect)
{
    QtDialogs dialogs;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        inspect(*window);
        static_cast<QDialog*>(window)->reject();
    });
    // textFont blocks in the dialog's loop until the timer's reject; its result is ignored because
    // only the inspection matters.
    dialogs.textFont(nullptr, initial, 8, 72);
}

} // namespace

// A face that is not installed ("MS Sans Serif") shows as the one drawn in its place, with that
// one's styles and a sample in it, in its colour on the background it will have.
TEST(QtFontChooserTest, AFaceThatIsNotInstalledShowsTheOneUsedInItsPlace)
{
    QFont missing(QStringLiteral("MS Sans Serif"));
    missing.setPointSizeF(9.75);
    // When the face is installed, no substitution happens, so there is nothing to observe.
    if (QFontDatabase::hasFamily(missing.family()))
        GTEST_SKIP() << "MS Sans Serif is installed";
    // QFontInfo reports the family actually matched, and the family combo box and the sample must
    // both agree with it.
    const QString used = QFontInfo(missing).family();
    ASSERT_FALSE(used.isEmpty());
    // The text colour is white and the background black, checked against the sample's Text and
    // Base palette roles.
    lookAtFontChooser({missing, Qt::white, Qt::black}, [&](QWidget& window) {
        auto* family = window.findChild<QFontComboBox*>(QStringLiteral("family"));
        auto* style = window.findChild<QComboBox*>(QStringLiteral("style"));
        auto* sample = window.findChild<QLineEdit*>(QStringLiteral("sample"));
        EXPECT_EQ(family->currentFont().family(), used);
        EXPECT_GT(style->count(), 0);
        EXPECT_GE(style->currentIndex(), 0);
        EXPECT_EQ(QFontInfo(sample->font()).family(), used);
        EXPECT_FALSE(sample->font().bold());
        EXPECT_EQ(sample->palette().color(QPalette::Text), QColor(Qt::white));
        EXPECT_EQ(sample->palette().color(QPalette::Base), QColor(Qt::black));
    });
}

// Fonts name their styles in English; the Chinese interface shows them in Chinese and gives
// back the font's own style.
TEST(QtFontChooserTest, StyleNamesFollowTheInterfaceLanguage)
{
    // languageIndex is global, so it is saved and restored for later tests; here 0 gives the
    // Chinese names the cases expect.
    const qint16 language = languageIndex;
    languageIndex = 0;
    const struct
    {
        const char* style;
        const char* chinese;
    } cases[] = {
        {"Regular", "常规"},
        {"Book", "标准"},
        {"Bold Oblique", "粗体 倾斜"},
        {"Extra Light", "特细"},
        {"SemiBold Italic", "半粗 斜体"},
        {"Condensed Bold", "窄体 粗体"},
        {"Semi-Condensed", "半窄体"},
        {"Swash", "Swash"},
    };
    // Multi-word styles are translated word by word ("Bold Oblique" gives "粗体 倾斜"), and a word
    // with no translation, such as "Swash", comes back as it is.
    for (const auto& c : cases)
        EXPECT_EQ(FontChooser::shownStyle(QString::fromUtf8(c.style)), QString::fromUtf8(c.chinese))
            << c.style;

    QFont initial(QStringLiteral("DejaVu Sans"));
    initial.setPointSize(12);
    QtDialogs dialogs;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        auto* style = window->findChild<QComboBox*>(QStringLiteral("style"));
        ASSERT_GT(style->count(), 1);
        // Every entry in the style box must be translated, so no Latin letter may remain.
        for (int index = 0; index < style->count(); ++index)
            EXPECT_FALSE(
                style->itemText(index).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                << style->itemText(index).toStdString();
        // Another family keeps the weight and slant: DejaVu's upright regular is its "Book".
        auto* family = window->findChild<QFontComboBox*>(QStringLiteral("family"));
        // Switching to another family and back must keep the weight and slant; the label is
        // Chinese, but currentData holds the font's own style name.
        family->setCurrentFont(QFont(QStringLiteral("Noto Sans CJK SC")));
        family->setCurrentFont(QFont(QStringLiteral("DejaVu Sans")));
        EXPECT_EQ(style->currentData().toString(), QStringLiteral("Book"));
        // The lookup uses the translated label, yet the font given back must still be bold and not
        // italic.
        const int bold = style->findText(QStringLiteral("粗体"));
        ASSERT_GE(bold, 0);
        style->setCurrentIndex(bold);
        static_cast<QDialog*>(window)->accept();
    });
    const auto chosen = dialogs.textFont(nullptr, {initial, Qt::black}, 8, 72);
    // Restored before the assertions, so a failing ASSERT does not leave the language changed.
    languageIndex = language;
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->font.bold());
    EXPECT_FALSE(chosen->font.italic());

    // Index 1 shows the English style names unchanged.
    languageIndex = 1;
    EXPECT_EQ(FontChooser::shownStyle(QStringLiteral("Bold Oblique")),
              QStringLiteral("Bold Oblique"));
    languageIndex = language;
}

// Qt's own file dialog opens wide enough for every column of its detail view, and a column's
// width holds what it shows.
TEST(QtFileDialogs, OpenWithEveryColumnInView)
{
    QTemporaryDir folder;
    test::writeAll(folder.filePath(QStringLiteral("a lesson with a long name.txt")), "text");
    // Qt keeps the dialog's column widths in the user's settings: these start from none.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folder.path());
    // The same checks run for the open dialog and for the save dialog.
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        QtDialogs dialogs;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(view, nullptr);
            dialog->setViewMode(QFileDialog::Detail);
            // Layout requests are only posted, so sending them now gives the header and viewport
            // their final sizes before they are measured.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QHeaderView* header = view->header();
            EXPECT_LE(header->length(), view->viewport()->width())
                << "columns " << header->length() << " view " << view->viewport()->width();
            const QFontMetrics metrics(view->font());
            // A fixed date and time in the locale's short format gives a wide text that the date
            // column (section 3) must exceed.
            const QString date = QLocale().toString(
                QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
            EXPECT_GT(header->sectionSize(3), metrics.horizontalAdvance(date));
            // Column 2 shows MIME type descriptions, and both the plain text and the EPUB
            // descriptions must fit.
            for (const char* type : {"text/plain", "application/epub+zip"}) {
                const QString kind = QMimeDatabase().mimeTypeForName(QLatin1String(type)).comment();
                EXPECT_GT(header->sectionSize(2), metrics.horizontalAdvance(kind)) << type;
            }
            dialog->reject();
        });
        // The dialog opens only here, so the timer queued above acts inside it.
        if (save)
            dialogs.saveFileName(nullptr, QStringLiteral("Save"), folder.path(),
                                 QStringLiteral("Text (*.txt)"));
        else
            dialogs.openFileName(nullptr, QStringLiteral("Open"), folder.path(),
                                 QStringLiteral("Text (*.txt)"));
    }
}
