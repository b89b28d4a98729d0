// Compiled into the test programs and benchmarks that link the views: like the
// plug-in, they hand the views' factories down before any instance is made.
#include "ui/editor/BWUserInterface.h"

namespace
{
const bool installed = [] {
    BWUserInterface::install();
    return true;
}();
} // namespace
