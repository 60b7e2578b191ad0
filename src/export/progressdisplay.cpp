/*
 * Defines the abstract ProgressDisplay's virtual destructor out of line, with the default body.
 */
#include "export/progressdisplay.h"

namespace korvo {

ProgressDisplay::~ProgressDisplay() = default;

} // namespace korvo
