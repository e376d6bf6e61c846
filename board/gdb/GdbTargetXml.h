// The target description served to GDB through qXfer:features:read.
#pragma once

#include <optional>
#include <string_view>

namespace vb::gdb {

// The document for an annex name ("target.xml"), or nullopt if there is none.
std::optional<std::string_view> target_description(std::string_view annex);

}  // namespace vb::gdb
