/*
 * Loads one document hidden into the office through the desktop and writes copies of it through
 * export filters. The constructor checks the file first, then loads it with an aborting
 * interaction handler, read-only as asked, with no macros and no link updates. When the load
 * yields no component, what the handler recorded (a lock, a password or a repair question) picks
 * the Failure's message. importFilter reads the filter name back from the model's load arguments,
 * storeCopy stores through a named filter, and close, which the destructor also calls, closes or
 * disposes the component.
 */
#include "platform/officedocument.h"

#include "core/failure.h"
#include "core/fs.h"
#include "platform/officeabortinghandler.h"
#include "platform/officestrings.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <rtl/ref.hxx>

#include <QDir>
#include <QFileInfo>

namespace korvo {

namespace {

using Properties = css::uno::Sequence<css::beans::PropertyValue>;

// Grows the sequence by one entry per call, so entries keep the order they were added in; the
// constructor's five calls leave five entries.
void add(Properties& properties, const char* name, const css::uno::Any& value)
{
    const sal_Int32 index = properties.getLength();
    properties.realloc(index + 1);
    properties.getArray()[index].Name = rtl::OUString::createFromAscii(name);
    properties.getArray()[index].Value = value;
}

} // namespace

OfficeDocument::OfficeDocument(const css::uno::Reference<css::frame::XDesktop2>& desktop,
                               const QString& path, Access access)
    : m_path(path)
{
    // Checking existence before readability gives a missing file and an unreadable one (a folder,
    // no read permission) different messages under the same failure number.
    const QFileInfo file(path);
    if (!file.exists())
        throw Failure(FailureNumber::kFileNotFound,
                      QStringLiteral("File not found: %1").arg(Fs::shown(path)));
    if (!file.isFile() || !file.isReadable())
        throw Failure(FailureNumber::kFileNotFound,
                      QStringLiteral("Cannot read %1").arg(Fs::shown(path)));

    // The handler answers the office's questions during the load and records which ones came;
    // those records are read only after the load gave no component.
    const rtl::Reference<OfficeAbortingHandler> handler(new OfficeAbortingHandler);
    Properties arguments;
    add(arguments, "Hidden", css::uno::Any(true));
    add(arguments, "ReadOnly", css::uno::Any(access == Access::ReadOnly));
    add(arguments, "InteractionHandler",
        css::uno::Any(css::uno::Reference<css::task::XInteractionHandler>(handler.get())));
    add(arguments, "MacroExecutionMode",
        css::uno::Any(css::document::MacroExecMode::NEVER_EXECUTE));
    add(arguments, "UpdateDocMode", css::uno::Any(css::document::UpdateDocMode::NO_UPDATE));
    QString reason;
    try {
        // "_blank" loads into a new frame; the search flags are unused for that target.
        m_component =
            desktop->loadComponentFromURL(toOfficeUrl(path), rtl::OUString("_blank"), 0, arguments);
    } catch (const css::lang::DisposedException&) {
        throw;
    } catch (const css::uno::Exception& error) {
        reason = fromOfficeString(error.Message);
    }
    // The load can also return an empty reference without throwing, and then reason stays empty.
    if (m_component.is())
        return;
    // The checks run in a fixed order: a lock beats a password, which beats a repair question,
    // which beats the office's own message. A generic reason is used only when none of these
    // applies.
    if (handler->lockReported())
        throw Failure(
            FailureNumber::kPermissionDenied,
            QStringLiteral("Cannot open %1: it is open in another office.").arg(Fs::shown(path)));
    if (handler->passwordRequested())
        reason = QStringLiteral("it is protected by a password");
    else if (handler->repairRequested())
        reason = QStringLiteral("it is damaged");
    else if (reason.isEmpty())
        reason = QStringLiteral("LibreOffice does not know this kind of file");
    throw Failure(FailureNumber::kComponentFailure,
                  QStringLiteral("Cannot open %1: %2.").arg(Fs::shown(path), reason));
}

OfficeDocument::~OfficeDocument()
{
    try {
        close();
    } catch (...) {
    }
}

css::uno::Reference<css::lang::XComponent> OfficeDocument::component() const
{
    return m_component;
}

QString OfficeDocument::importFilter() const
{
    // A component without a model has no load arguments to read, so the result is an empty filter
    // name.
    const css::uno::Reference<css::frame::XModel> model(m_component, css::uno::UNO_QUERY);
    if (!model.is())
        return {};
    const auto arguments = model->getArgs();
    for (const auto& argument : arguments) {
        rtl::OUString name;
        if (argument.Name == "FilterName" && (argument.Value >>= name))
            return fromOfficeString(name);
    }
    return {};
}

void OfficeDocument::storeCopy(const QString& outputPath, const QString& filterName,
                               const QString& filterOptions, const QString& password)
{
    const css::uno::Reference<css::frame::XStorable> storable(m_component, css::uno::UNO_QUERY);
    if (!storable.is())
        throw Failure(
            FailureNumber::kComponentFailure,
            QStringLiteral("Cannot convert %1: it cannot be stored.").arg(Fs::shown(m_path)));
    Properties arguments;
    add(arguments, "FilterName", css::uno::Any(toOfficeString(filterName)));
    add(arguments, "FilterOptions", css::uno::Any(toOfficeString(filterOptions)));
    add(arguments, "Overwrite", css::uno::Any(true));
    // An empty password leaves the entry out, so the copy is stored without encryption.
    if (!password.isEmpty())
        add(arguments, "Password", css::uno::Any(toOfficeString(password)));
    try {
        storable->storeToURL(toOfficeUrl(outputPath), arguments);
    } catch (const css::lang::DisposedException&) {
        throw;
    } catch (const css::uno::Exception& error) {
        // The office's message is often empty here; the filter name says what was tried.
        QString reason = fromOfficeString(error.Message).trimmed();
        if (reason.isEmpty())
            reason = QStringLiteral("the filter \"%1\" failed").arg(filterName);
        throw Failure(FailureNumber::kComponentFailure,
                      QStringLiteral("Cannot convert %1 into %2: %3.")
                          .arg(Fs::shown(m_path), Fs::shown(outputPath), reason));
    }
}

void OfficeDocument::close()
{
    if (!m_component.is())
        return;
    const auto component = m_component;
    // Clearing the member before closing makes a second close, or the destructor after a close
    // that threw, return at once.
    m_component.clear();
    const css::uno::Reference<css::util::XCloseable> closeable(component, css::uno::UNO_QUERY);
    try {
        // A component that cannot be closed is disposed instead.
        if (closeable.is())
            closeable->close(true);
        else
            component->dispose();
    } catch (const css::util::CloseVetoException&) {
        // Whoever vetoed takes over closing it.
    } catch (const css::lang::DisposedException&) {
    }
}

} // namespace korvo
