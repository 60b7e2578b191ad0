#include "gui/qtdialogs.h"

#include "core/messages.h"
#include "gui/fontchooser.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace korvo {

namespace {

QMessageBox::Icon toQt(Dialogs::Icon icon)
{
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

StyleDialogs* g_styleReplacement = nullptr;

QtDialogs& qtDialogs()
{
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
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::optional<QString> QtDialogs::input(QWidget* parent, const QString& title,
                                        const QString& prompt, const QString& initial)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, initial, &ok);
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
    // A name typed without extension takes the chosen filter's first one.
    const auto applySuffix = [&dialog](const QString& nameFilter) {
        static const QRegularExpression extension(QStringLiteral("\\*\\.([^ )]+)"));
        static const QRegularExpression eitherCase(QStringLiteral("\\[(.).\\]"));
        QString suffix = extension.match(nameFilter).captured(1);
        suffix.replace(eitherCase, QStringLiteral("\\1")); // "[tT][xX][tT]" -> "txt"
        dialog.setDefaultSuffix(suffix);
    };
    applySuffix(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, applySuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<QColor> QtDialogs::color(QWidget* parent, const QColor& initial)
{
    const QColor chosen = QColorDialog::getColor(initial, parent);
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
    return chooser.chosen();
}

} // namespace korvo
