// Windows backs fresh pages as they are written, and its large pages need a
// privilege a per-user program does not hold: there is nothing to ask for.
#include "platform/memory.hpp"

namespace velto::platform {

void prefer_large_pages(void*, std::size_t) {}

void prepare_for_writing(void*, std::size_t) {}

}  // namespace velto::platform
