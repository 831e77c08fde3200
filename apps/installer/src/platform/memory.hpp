#pragma once

#include <cstddef>

namespace velto::platform {

// Asks for large pages for the `size` bytes at `data`, not yet touched, which
// are about to be filled in full: each large page is backed at once instead
// of hundreds of small ones. Only advice: where the system has no large pages
// for this program, nothing changes.
void prefer_large_pages(void* data, std::size_t size);

// Backs the `size` bytes at `data`, which are about to be written, with
// memory in one call instead of one page fault per page. Only a hint: the
// bytes are untouched, and where it is not supported nothing happens.
void prepare_for_writing(void* data, std::size_t size);

}  // namespace velto::platform
