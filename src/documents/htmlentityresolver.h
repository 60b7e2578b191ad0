#pragma once

#include <QXmlStreamEntityResolver>

namespace korvo {

// HTML's named character references (&nbsp; &eacute; &mdash; ...) for (X)HTML read without its
// DTD, which books often use without declaring them. An unknown name stays as written, as a
// browser shows it.
class HtmlEntityResolver : public QXmlStreamEntityResolver
{
public:
    QString resolveUndeclaredEntity(const QString& name) override;
};

} // namespace korvo
