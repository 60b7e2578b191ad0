#pragma once

#include <QString>

#include <type_traits>

namespace korvo {

// A shared library opened when it is first needed rather than with the program, its functions
// looked up by name. A library or a function that is not there is noted, not fatal: the
// program goes on without what it gives.
class DynamicLibrary
{
public:
    // Opens soname ("libflite.so.1"); the library stays loaded for the rest of the run.
    explicit DynamicLibrary(const char* soname);

    // Sets function to the library's function of that name, unless something is missing
    // already.
    template <typename Function> void resolve(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(symbol(name));
    }

    // Empty when the library and every function asked for were found; else the system's
    // reason.
    QString problem() const;

private:
    void* symbol(const char* name);

    void* m_handle = nullptr;
    QString m_problem;
};

} // namespace korvo
