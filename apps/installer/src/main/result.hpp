#pragma once

#include "main/install_error.hpp"
#include "platform/expected.hpp"

namespace velto {

// The result of every operation that can fail with an InstallError.
template <class T>
using Result = Expected<T, InstallError>;

}  // namespace velto
