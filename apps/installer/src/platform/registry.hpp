#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velto::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// One read of a plain text value (REG_SZ only) into `buffer`, as RegGetValueW
// with RRF_RT_REG_SZ does it: on success `size` holds the bytes written, the
// terminating zero unit included. A missing key or value, another type, or
// data that does not fit `size` bytes fails; nothing is retried.
bool read_registry_text_value(RegistryRoot root, const std::u16string& key_path,
                              const std::u16string& value_name, std::span<std::uint8_t> buffer,
                              std::uint32_t& size);

}  // namespace velto::platform
