/*
 * Sets each listed control's tooltip: for every pair in the table it loads the message in the
 * current interface language and gives it to each child widget of the window that has that object
 * name.
 */
#include "app/tooltips.h"

#include "core/messages.h"

#include <QWidget>

namespace korvo {

namespace {

struct Tooltip
{
    const char* control;
    qint32 message;
};

const Tooltip kTooltips[] = {
    {"Label1", 41},  {"Label2", 41},   {"Combo1", 42},  {"Image21", 44}, {"Image20", 45},
    {"Image19", 46}, {"Image17", 47},  {"Image16", 48}, {"Image15", 49}, {"Image14", 50},
    {"Image13", 51}, {"Image12", 52},  {"Image10", 53}, {"Image9", 54},  {"Image4", 55},
    {"Image3", 56},  {"Image2", 57},   {"Image8", 58},  {"Image7", 59},  {"Image6", 60},
    {"Image5", 61},  {"Image23", 122},
};

} // namespace

void refreshMainWindowTooltips(QWidget& window)
{
    for (const Tooltip& tip : kTooltips) {
        const QString text = LoadMessage(languageIndex, tip.message);
        // findChildren searches the whole tree, so a name that matches no child is skipped and a
        // name shared by several widgets gives the text to each.
        for (QWidget* control : window.findChildren<QWidget*>(QString::fromLatin1(tip.control)))
            control->setToolTip(text);
    }
}

} // namespace korvo
