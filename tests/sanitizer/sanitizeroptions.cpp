// Options of the sanitizer build, compiled into every test so that a test run by hand
// behaves as under ctest.

extern "C" {

// A finding of UndefinedBehaviorSanitizer shows where it happened.
const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

// Objects the libraries keep for the whole process on purpose. LibreOffice's UNO type
// descriptions and the strings they name are process-wide, made on first use (in the generated
// headers and the UNO runtime) and never freed.
const char* __lsan_default_suppressions()
{
    return "leak:cppu_detail_getUnoType\n"
           "leak:libuno_cppu.so\n"
           "leak:libuno_sal.so\n";
}

} // extern "C"
