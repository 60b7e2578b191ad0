#pragma once

namespace korvo::test {

// Runs the tests of the program with a QApplication (offscreen unless the environment says
// otherwise) and a fixed UTF-8 locale.
int runTests(int argc, char* argv[]);

} // namespace korvo::test
