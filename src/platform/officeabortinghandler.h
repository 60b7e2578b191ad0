#pragma once

#include <com/sun/star/task/XInteractionHandler.hpp>
#include <cppuhelper/implbase1.hxx>

#include <mutex>

namespace korvo {

// Answers every question the office asks while loading a document (password, repair, filter
// options, document in use) with "abort", so that a load fails at once instead of waiting for a
// user who is never asked. Remembers what was asked, for the failure's description.
class OfficeAbortingHandler : public cppu::WeakImplHelper1<css::task::XInteractionHandler>
{
public:
    void SAL_CALL
    handle(const css::uno::Reference<css::task::XInteractionRequest>& request) override;

    bool passwordRequested() const;
    bool repairRequested() const;
    bool lockReported() const;

private:
    mutable std::mutex m_mutex;
    bool m_passwordRequested = false;
    bool m_repairRequested = false;
    bool m_lockReported = false;
};

} // namespace korvo
