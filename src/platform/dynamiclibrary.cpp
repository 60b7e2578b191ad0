/*
 * Opens a shared library with dlopen and looks up its functions with dlsym, keeping the system's
 * message for the first thing that fails.
 */
#include "platform/dynamiclibrary.h"

#include <dlfcn.h>

namespace korvo {

DynamicLibrary::DynamicLibrary(const char* soname)
    : m_handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL))
{
    if (!m_handle)
        m_problem = QString::fromLocal8Bit(::dlerror());
}

void* DynamicLibrary::symbol(const char* name)
{
    // After the first failure every lookup yields null, so problem() keeps that first reason.
    if (!m_handle || !m_problem.isEmpty())
        return nullptr;
    void* found = ::dlsym(m_handle, name);
    if (!found)
        m_problem = QString::fromLocal8Bit(::dlerror());
    return found;
}

QString DynamicLibrary::problem() const
{
    return m_problem;
}

} // namespace korvo
