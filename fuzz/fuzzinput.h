#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace korvo::fuzz {

// A text from fuzzer bytes: after a first byte that chooses the form, either UTF-8 (what
// files usually hold) or raw UTF-16 units (to reach lone surrogates and any code unit).
QString textFrom(const uint8_t* data, size_t size);

// Writes bytes into the file called name in a folder of the run's own, replacing it; returns its
// path, or an empty string when it cannot be written.
QString inputFile(const QByteArray& bytes, const QString& name);

// Stops the run with a message when a promise is broken; libFuzzer keeps the input.
void check(bool condition, const char* what);

} // namespace korvo::fuzz
