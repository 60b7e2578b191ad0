#pragma once

#include <QString>
#include <QStringList>

namespace korvo {

// Opens a web address in a browser.
class WebBrowser
{
public:
    virtual ~WebBrowser();
    // False when no browser could be started, or it reported that it could not open the
    // address.
    virtual bool open(const QString& address) = 0;
};

// The desktop's browser program, started directly with the address as its one argument (no
// shell): each entry of $BROWSER, then x-www-browser, sensible-browser and xdg-open.
class DesktopBrowser : public WebBrowser
{
public:
    bool open(const QString& address) override;

    // The programs tried, in order, each with its arguments ("%s" marks the address).
    static QList<QStringList> candidates();
};

} // namespace korvo
