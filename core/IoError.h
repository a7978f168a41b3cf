// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Errors of file output: a fixed code with its message, and the system's
// own error number behind it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace keyquill {

// Error codes of file output, with their fixed messages.
enum IoCode : int {
    kFileNotFound = 2,
    kInvalidFilename = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kWriteFault = 29,
    kDiskFull = 101,
};

// "File not found", "Invalid filename", ..., or "I/O error N".
std::string IoErrorMessage(int code);

// Translates a POSIX errno into an I/O error code. A raw errno never reaches
// the "I/O error N" line if it collides with one of the table's codes.
int IoCodeFromErrno(int err);

// A system's own error number as an I/O error code: itself, or a write
// fault where it would collide with a code of the table (or not fit).
int RawIoCode(long long err);

// An error message as the error box shows it: ending in a full stop.
std::string ErrorBoxText(std::string_view message);

class IoError : public std::runtime_error {
public:
    // code is one of IoCode or a raw number for "I/O error N"; sysErrno is the
    // errno that caused it, 0 when no system call failed.
    explicit IoError(int code, int sysErrno = 0)
        : std::runtime_error(IoErrorMessage(code)), code_(code), errno_(sysErrno) {}
    static IoError FromErrno(int err) { return IoError(IoCodeFromErrno(err), err); }

    int Code() const { return code_; }
    int SystemErrno() const { return errno_; }

private:
    int code_;
    int errno_;
};

}  // namespace keyquill
