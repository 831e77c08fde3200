#pragma once

#include <cstddef>

namespace velto::platform {

// Tells the system that the `size` bytes at `data`, not yet touched, are
// about to be filled in full, so it may back them with large pages: filling
// a large download buffer then costs far fewer page faults. Only advice.
void advise_filled_buffer(void* data, std::size_t size);

}  // namespace velto::platform
