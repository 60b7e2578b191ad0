#pragma once

#include <QHash>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace korvo {

// Registers the skin pictures, thumbs, cursor and layout (resources of a static library).
void initSkinResources();

// Design places and sizes of the main window's controls, in twips.
class SkinLayout
{
public:
    // Reads "Name left top width height" lines; '#' starts a comment.
    static SkinLayout parse(const QString& text);
    // The layout shipped with the program.
    static const SkinLayout& design();

    // An empty rectangle for a control the layout does not name.
    QRectF place(const QString& control) const;
    QStringList controls() const;

private:
    QHash<QString, QRectF> m_places;
};

} // namespace korvo
