// Download memory through madvise: a download fills hundreds of MiB of fresh
// pages, and a fault for each 4 KiB page costs more than the copy into it.
#include "platform/memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>

#include "platform/file_read.hpp"

namespace velto::platform {

namespace {

// The size of the kernel's transparent huge pages, 0 where it has none.
std::uintptr_t huge_page_size() {
    static const std::uintptr_t size = [] {
        const auto text = read_whole_file("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
        std::uintptr_t value = 0;
        if (text) {
            std::from_chars(text->data(), text->data() + text->size(), value);
        }
        return value;
    }();
    return size;
}

}  // namespace

void prefer_large_pages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    const auto huge = huge_page_size();
    if (huge == 0) {
        return;
    }
    // Only whole huge pages inside the range: the bytes around it may belong
    // to other allocations.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) / huge * huge;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / huge * huge;
    if (end > begin) {
        // Where huge pages are switched off the pages just stay small.
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)size;
#endif
}

void prepare_for_writing(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    if (size == 0) {
        return;
    }
    // Every page the range touches is written, so whole pages are backed.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) / page * page;
    // A kernel without it says EINVAL; the writes then fault as usual.
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace velto::platform
