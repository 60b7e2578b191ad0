/*
 * Defines the two capture interfaces' virtual destructors, out of line and empty.
 */
#include "platform/capturebackend.h"

namespace korvo {

CaptureSink::~CaptureSink() = default;
CaptureBackend::~CaptureBackend() = default;

} // namespace korvo
