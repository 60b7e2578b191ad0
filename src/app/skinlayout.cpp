/*
 * Loads the main window's design layout, which maps control names to rectangles. It is parsed once
 * from a text resource, and the resource must be registered before it is read.
 */
#include "app/skinlayout.h"

#include <QFile>
#include <QStringList>

// Q_INIT_RESOURCE has to be used outside any namespace, hence this file-scope helper.
static void registerSkinResources()
{
    Q_INIT_RESOURCE(skins);
}

namespace korvo {

void initSkinResources()
{
    // The static's initialiser runs registerSkinResources at most once, however often this is
    // called.
    static const bool registered = (registerSkinResources(), true);
    Q_UNUSED(registered);
}

SkinLayout SkinLayout::parse(const QString& text)
{
    SkinLayout layout;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Text from '#' on is dropped; with no '#', indexOf gives -1 and left(-1) keeps the whole
        // line. Runs of white space become single spaces.
        line = line.left(line.indexOf(QLatin1Char('#'))).simplified();
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() != 5)
            continue;
        bool ok[4];
        const QRectF place(fields[1].toDouble(&ok[0]), fields[2].toDouble(&ok[1]),
                           fields[3].toDouble(&ok[2]), fields[4].toDouble(&ok[3]));
        // A line with a non-numeric field is skipped, and a repeated name keeps its last
        // rectangle.
        if (ok[0] && ok[1] && ok[2] && ok[3])
            layout.m_places.insert(fields[0], place);
    }
    return layout;
}

const SkinLayout& SkinLayout::design()
{
    // Built on first use; if the resource cannot be opened, nothing is read and the layout is
    // empty.
    static const SkinLayout layout = [] {
        initSkinResources();
        QFile file(QStringLiteral(":/korvo/skins/layout.txt"));
        file.open(QIODevice::ReadOnly);
        return parse(QString::fromUtf8(file.readAll()));
    }();
    return layout;
}

QRectF SkinLayout::place(const QString& control) const
{
    return m_places.value(control);
}

QStringList SkinLayout::controls() const
{
    return m_places.keys();
}

} // namespace korvo
