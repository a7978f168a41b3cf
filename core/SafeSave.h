// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A save that never loses the file that was there before, nor anything the
// user had attached to it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/IoError.h"

namespace keyquill {

// Writes what write() puts into the descriptor it is given to path; every
// failure, an IoError from write() included, is (re)thrown as an IoError.
//
// A new file, or an existing regular file (also through symbolic links,
// which stay), is replaced atomically: write() fills an unnamed temporary in
// the same folder (a short-named one where the file system has no O_TMPFILE)
// that carries the old file's owner, group, mode, ACL and extended
// attributes and is renamed over it. On failure the old file stays byte for
// byte and no temporary is left; SIGINT, SIGTERM and SIGHUP (where they would
// kill the program) remove a named temporary before the program dies, and a
// file-size limit fails with "Disk full" instead of SIGXFSZ.
//
// An existing regular file is written in place, keeping its inode, when a
// replacement would lose something: it has other hard links, its folder is
// not writable, its owner or group cannot be given to a new file, or one of
// its extended attributes cannot be copied. write() then fills an anonymous
// memory file first, so that the new length is known and reserved on disk
// before the first old byte is overwritten: a failure of write(), a full disk
// or a file-size limit leaves the old file byte for byte. Only a failure in
// the middle of the overwrite itself (an I/O error, a kill) can tear it.
//
// A path that names one of this process's descriptors (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a link to one) is written
// through that descriptor as it is: at its offset, appending if it appends,
// also for pipes and terminals. A descriptor that is not open gives
// kFileNotFound, one that is not open for writing kAccessDenied.
//
// Character devices are opened and written in place; folders, FIFOs,
// sockets and block devices named by path give kAccessDenied without being
// opened. write() may get a descriptor that is not seekable only for a
// character device or a descriptor path; otherwise it starts empty at offset 0.
void SaveFileWith(const std::string& path, const std::function<void(int fd)>& write);

// SaveFileWith for bytes already in memory.
void SaveFileReplacing(const std::string& path, std::string_view bytes);

// Writes bytes to an already open descriptor, in place; throws IoError.
void WriteAllToDescriptor(int fd, std::string_view bytes);

}  // namespace keyquill
