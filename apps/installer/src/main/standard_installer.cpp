#include "main/standard_installer.hpp"

namespace velto {

// Placeholder until the fallback installation lands: nothing to do.
Result<void> run_standard_installer() {
    return {};
}

}  // namespace velto
