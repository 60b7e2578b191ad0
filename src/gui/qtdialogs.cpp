/*
 * Implements the program's dialog interfaces with modal Qt windows and holds the single QtDialogs
 * object. That object serves Dialogs, and also StyleDialogs unless a test installed a replacement.
 * Each method builds its dialog on the stack, runs it with exec and turns a cancel into an empty
 * result: std::nullopt, or an empty QString for file names. File dialogs are widened by fitColumns
 * before they show.
 */
#include "gui/qtdialogs.h"

#include "core/messages.h"
#include "gui/fontchooser.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace korvo {

namespace {

QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    // Icon::None, and any value not listed, fall through to NoIcon.
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Qt's own file dialog opens too narrow for its detail view: the type and date columns lie
// beyond the right edge. The columns get the width their contents take (wider ones the user
// made stay), the name what is left, and the dialog grows to give it room.
void fitColumns(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* sidebar = dialog.findChild<QWidget*>(QStringLiteral("sidebar"));
    if (!view || !sidebar)
        return; // the desktop's own dialog
    QHeaderView* header = view->header();
    const QFontMetrics metrics(view->font());
    const QLocale locale;
    // The kinds of file the program's dialogs show, as the dialog names them.
    QStringList kinds{QCoreApplication::translate("QAbstractFileIconProvider", "Folder")};
    // Each type's comment is what the dialog's type column shows for it, so that column gets the
    // width of the longest one.
    for (const char* type :
         {"text/plain", "application/pdf", "application/epub+zip", "application/msword",
          "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
          "application/vnd.ms-excel",
          "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "audio/x-wav",
          "audio/mpeg", "application/x-subrip"})
        kinds.append(QMimeDatabase().mimeTypeForName(QLatin1String(type)).comment());
    // What the columns show at their widest: a size, a kind of file, a time.
    const QStringList samples[] = {
        {},
        {locale.formattedDataSize(999'900'000'000)},
        kinds,
        {locale.toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat)},
    };
    const int padding = metrics.horizontalAdvance(QStringLiteral("MMM"));
    int others = 0;
    // Columns 1 to 3 are size, type and date, matching samples. A column only grows, to the larger
    // of its size hint and its widest sample, plus three M's of padding; others adds up the widths
    // the columns end with.
    for (int column = 1; column < 4 && column < header->count(); ++column) {
        int wanted = header->sectionSizeHint(column);
        for (const QString& sample : samples[column])
            wanted = std::max(wanted, metrics.horizontalAdvance(sample));
        wanted += padding;
        if (header->sectionSize(column) < wanted)
            header->resizeSection(column, wanted);
        others += header->sectionSize(column);
    }
    // The name column, 0, stretches into whatever width the other columns leave.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    const int name = metrics.horizontalAdvance(QLatin1Char('M')) * 24;
    // The view's frame and scroll bar, the sidebar and the margins around both.
    const int wanted = sidebar->sizeHint().width() + name + others + padding * 3;
    const QRect screen = dialog.screen() ? dialog.screen()->availableGeometry() : QRect();
    // The dialog grows to wanted but never past nine tenths of the screen. With wanted at 1400 on
    // a screen 1920 wide, the cap is 1728 and the width is 1400, or the dialog's own width if that
    // is larger.
    const int width = std::min(std::max(dialog.width(), wanted),
                               screen.isValid() ? screen.width() * 9 / 10 : wanted);
    // The height is at least three fifths of the width, for example 840 for a width of 1400.
    dialog.resize(width, std::max(dialog.height(), width * 3 / 5));
}

// styleDialogs reads this on every call, so a change takes effect for the next chooser asked for.
StyleDialogs* g_styleReplacement = nullptr;

QtDialogs& qtDialogs()
{
    // One function-local object, made on first use, serves Dialogs through install and
    // StyleDialogs through styleDialogs.
    static QtDialogs dialogs;
    return dialogs;
}

} // namespace

StyleDialogs::~StyleDialogs() = default;

StyleDialogs& styleDialogs()
{
    return g_styleReplacement ? *g_styleReplacement : qtDialogs();
}

void setStyleDialogs(StyleDialogs* replacement)
{
    g_styleReplacement = replacement;
}

void QtDialogs::install()
{
    setDialogs(&qtDialogs());
}

void QtDialogs::message(QWidget* parent, const QString& text, Icon icon)
{
    QMessageBox box(toQt(icon), applicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

Dialogs::Answer QtDialogs::question(QWidget* parent, const QString& text, Icon icon)
{
    QMessageBox box(toQt(icon), applicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    // No is the default button, so pressing Enter without choosing declines.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::optional<QString> QtDialogs::input(QWidget* parent, const QString& title,
                                        const QString& prompt, const QString& initial)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, initial, &ok);
    // ok is false only when the dialog is cancelled; an accepted empty text still comes back as an
    // empty string, not nullopt.
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtDialogs::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                const QString& filter)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    fitColumns(dialog);
    // A cancel, and an accepted dialog with no selected file, both give an empty QString.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& title, const QString& path,
                                const QString& filter)
{
    QFileDialog dialog(parent, title, path, filter);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    fitColumns(dialog);
    // A name typed without extension takes the chosen filter's first one.
    const auto applySuffix = [&dialog](const QString& nameFilter) {
        static const QRegularExpression extension(QStringLiteral("\\*\\.([^ )]+)"));
        static const QRegularExpression eitherCase(QStringLiteral("\\[(.).\\]"));
        QString suffix = extension.match(nameFilter).captured(1);
        suffix.replace(eitherCase, QStringLiteral("\\1")); // "[tT][xX][tT]" -> "txt"
        dialog.setDefaultSuffix(suffix);
    };
    applySuffix(dialog.selectedNameFilter());
    // The lambda holds the dialog by reference; the dialog is also the connection's context, so
    // the connection ends together with it.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, applySuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<QColor> QtDialogs::color(QWidget* parent, const QColor& initial)
{
    const QColor chosen = QColorDialog::getColor(initial, parent);
    // getColor gives an invalid colour on cancel.
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

std::optional<StyleDialogs::ColouredFont>
QtDialogs::textFont(QWidget* parent, const ColouredFont& initial, int minPoints, int maxPoints)
{
    FontChooser chooser(initial, minPoints, maxPoints, parent);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    // chosen() is read after exec returns, while the chooser still lives on the stack.
    return chooser.chosen();
}

} // namespace korvo
