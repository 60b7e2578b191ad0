/*
 * Answers each interaction request by selecting its abort continuation. It also notes, under a
 * mutex, whether the request's type name pointed to a password, a repair or a lock, so the getters
 * can read this from another thread.
 */
#include "platform/officeabortinghandler.h"

#include "platform/officestrings.h"

#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>

namespace korvo {

// The type name is matched by substring, and only the first matching test sets a flag. A name
// containing both "PasswordRequest" and "Lock" counts only as a password. Flags are set but never
// cleared.
void OfficeAbortingHandler::handle(
    const css::uno::Reference<css::task::XInteractionRequest>& request)
{
    // Called on one of the bridge's threads.
    const QString kind = fromOfficeString(request->getRequest().getValueTypeName());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (kind.contains(QLatin1String("PasswordRequest")))
            m_passwordRequested = true;
        else if (kind.contains(QLatin1String("BrokenPackageRequest")))
            m_repairRequested = true;
        // Locked by someone else, by an earlier run, or a lock file it cannot read.
        else if (kind.contains(QLatin1String("Lock")))
            m_lockReported = true;
    }
    const auto continuations = request->getContinuations();
    // The first abort continuation found is selected. A request that offers none is left without a
    // choice.
    for (const auto& continuation : continuations) {
        const css::uno::Reference<css::task::XInteractionAbort> abort(continuation,
                                                                      css::uno::UNO_QUERY);
        if (abort.is()) {
            abort->select();
            return;
        }
    }
}

bool OfficeAbortingHandler::passwordRequested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_passwordRequested;
}

bool OfficeAbortingHandler::repairRequested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_repairRequested;
}

bool OfficeAbortingHandler::lockReported() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lockReported;
}

} // namespace korvo
