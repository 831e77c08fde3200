// Large pages on Windows need a privilege the user lacks; no advice is given.
#include "platform/memory.hpp"

namespace velto::platform {

void advise_filled_buffer(void*, std::size_t) {}

}  // namespace velto::platform
