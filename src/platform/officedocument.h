#pragma once

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/XComponent.hpp>

#include <QString>

namespace korvo {

// One document loaded hidden into the office; closed when this object goes. Lives on the worker
// thread of OfficeConnection::run. Office errors surface as Failure.
class OfficeDocument
{
public:
    enum class Access { ReadOnly, Editable };

    // Loads without showing anything and without asking anybody: a password or a repair question
    // fails the load. Macros do not run and links are not updated. ReadOnly leaves the document's
    // folder untouched (no lock file); Editable is for documents saved back.
    OfficeDocument(const css::uno::Reference<css::frame::XDesktop2>& desktop, const QString& path,
                   Access access);
    ~OfficeDocument();

    OfficeDocument(const OfficeDocument&) = delete;
    OfficeDocument& operator=(const OfficeDocument&) = delete;

    // The loaded document (a text document, a spreadsheet ...).
    css::uno::Reference<css::lang::XComponent> component() const;

    // The filter the office read the document with ("MS Word 97", "writer8", "Text" ...).
    QString importFilter() const;

    // Writes a copy through the named export filter into outputPath, replacing that file. A
    // non-empty password encrypts the copy.
    void storeCopy(const QString& outputPath, const QString& filterName,
                   const QString& filterOptions, const QString& password = {});

    void close();

private:
    QString m_path;
    css::uno::Reference<css::lang::XComponent> m_component;
};

} // namespace korvo
