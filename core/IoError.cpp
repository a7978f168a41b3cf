// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/IoError.h"

#include <cerrno>
#include <climits>

namespace keyquill {

std::string IoErrorMessage(int code) {
    switch (code) {
    case kFileNotFound: return "File not found";
    case kInvalidFilename: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "File access denied";
    case kDiskFull: return "Disk full";
    default: return "I/O error " + std::to_string(code);
    }
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.ends_with('.')) text += '.';
    return text;
}

int IoCodeFromErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kInvalidFilename;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return kAccessDenied;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case ENOSPC:
#ifdef EDQUOT  // not in MinGW's errno.h
    case EDQUOT:
#endif
    case EFBIG: return kDiskFull;
    case EIO: return kWriteFault;
    default: break;
    }
    return RawIoCode(err);
}

int RawIoCode(long long err) {
    // A number that happens to equal a code of the table would be reported
    // as something it is not; call it a write fault instead.
    switch (err) {
    case kFileNotFound:
    case kInvalidFilename:
    case kTooManyOpenFiles:
    case kAccessDenied:
    case kDiskFull: return kWriteFault;
    default: return err < 0 || err > INT_MAX ? static_cast<int>(kWriteFault) : static_cast<int>(err);
    }
}

}  // namespace keyquill
