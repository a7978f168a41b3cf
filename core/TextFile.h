// The training text file: its bytes and a writer that never loses the
// file that was there before.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace keyquill {

inline constexpr std::string_view kTuningPrefix = " VVV   VVV  ";
inline constexpr std::string_view kSignOff = ".SOFT BY QQ0QQ TU";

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

// An error message as the error box shows it: ending in a full stop.
std::string ErrorBoxText(std::string_view message);

class IoError : public std::runtime_error {
public:
    explicit IoError(int code) : std::runtime_error(IoErrorMessage(code)), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

// The file's bytes: optional prefix, each group followed by a space, then the
// sign-off. Entries past the last whole group are ignored.
std::string FormatTrainingText(const std::vector<std::string>& drawnChars, int drawnCount,
                               bool tuningPrefix);

// Writes bytes to path. A regular file (new, or existing, also through
// symbolic links) is replaced atomically: on any failure the old file stays
// byte for byte and an IoError is thrown. Character devices are written in
// place; folders, FIFOs, sockets and block devices give kAccessDenied.
void SaveFileReplacing(const std::string& path, std::string_view bytes);

// Writes bytes to an already open descriptor (standard output), in place.
void WriteAllToDescriptor(int fd, std::string_view bytes);

}  // namespace keyquill
