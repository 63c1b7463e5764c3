// Reading a brief for the editor: a regular file of at most maxBytes that is
// UTF-8 text. Anything else is told in Czech instead of being shown; a
// missing file is neither text nor problem.
#pragma once

#include "model/settings/settings_hosts.h"

#include <cstdint>
#include <string>

namespace tessaline::BriefFile {

// 1 MiB: far above any real brief, small enough for the editor.
inline constexpr std::uint64_t maxBytes = 1'048'576;

// Never blocks on a FIFO and never reads more than maxBytes + 1 bytes.
BriefRead read(const std::string& path);

} // namespace tessaline::BriefFile
