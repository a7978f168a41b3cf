// A save that never loses the file that was there before.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/IoError.h"

namespace keyquill {

// Writes what write() puts into the descriptor it is given to path. A regular
// file (new, or existing, also through symbolic links) is replaced
// atomically: on any failure, an IoError from write() included, the old file
// stays byte for byte, no temporary file is left and the error is rethrown.
// Character devices are written in place; folders, FIFOs, sockets and block
// devices give kAccessDenied. write() may be called with a descriptor that
// is not seekable only for a character device.
void SaveFileWith(const std::string& path, const std::function<void(int fd)>& write);

// SaveFileWith for bytes already in memory.
void SaveFileReplacing(const std::string& path, std::string_view bytes);

// Writes bytes to an already open descriptor, in place; throws IoError.
void WriteAllToDescriptor(int fd, std::string_view bytes);

}  // namespace keyquill
