// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the program saves a file that the user names: ask for the
// name, ask before replacing a file that is there, write it safely (off the
// interface thread, with its progress and Cancel, when it may take long),
// and say how it went. The text, the sound and the history's CSV all go
// through it, so the questions and the error box read the same everywhere.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;
class SaveFileDialog;

// How far a long write is; returns false once the user has cancelled, and
// the writer then stops by throwing whatever it throws.
using SaveReport = std::function<bool(std::int64_t done, std::int64_t total)>;

struct SaveJob {
    // Writes the whole file at path (the name in the local 8-bit encoding).
    // The program's writers replace a file only when the new one is whole,
    // so a failure or a cancel leaves the old file as it was.
    std::function<void(const std::string &path, const SaveReport &report)> write;
    // A write that may take seconds runs on a thread of its own, with a
    // progress box titled progressTitle that says progressText (%1 is the
    // file) and has a Cancel button.
    bool background = false;
    QString progressTitle;
    QString progressText;
};

enum class SaveOutcome {
    NotChosen,    // the file dialog was cancelled
    NotReplaced,  // the file is there and the user kept it
    Cancelled,    // Cancel during the write; the old file is as it was
    Failed,       // the error box has been shown; the old file is as it was
    Saved,
};

// Asks before replacing fileName, writes it with job and shows the error box
// for a failure.
SaveOutcome SaveFile(QWidget *parent, const QString &fileName, const SaveJob &job);

// The whole flow of a Save button: runs dialog, then SaveFile on the name
// chosen (dialog.fileName() keeps it).
SaveOutcome SaveThroughDialog(QWidget *parent, SaveFileDialog &dialog, const SaveJob &job);
