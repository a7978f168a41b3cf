// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the program saves a file that the user names: ask for the
// name, ask before replacing a file that is there, write it safely (off the
// interface thread, with its progress and Cancel, when it may take long),
// and say how it went. The text, the sound and the history's CSV all go
// through it, so the questions and the error box read the same everywhere.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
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
// for a failure. A background job shows a window-modal progress box.
SaveOutcome SaveFile(QWidget *parent, const QString &fileName, const SaveJob &job);

class QThread;

// A write on a thread of its own that nothing waits for: the window that
// started it stays usable, shows the progress where it likes (a line of its
// own rather than a box over it) and may cancel it.
class BackgroundSave : public QObject
{
    Q_OBJECT

public:
    // Starts job.write for fileName at once; job's progress texts are not
    // used.
    BackgroundSave(const QString &fileName, const SaveJob &job, QObject *parent = nullptr);
    // A write still running is cancelled and waited for: the old file stays.
    ~BackgroundSave() override;

    QString FileName() const { return m_fileName; }
    bool Running() const { return m_running; }
    // Asks the write to stop; finished() says Cancelled once it has, or
    // Saved when the write was already done.
    void Cancel();
    bool Cancelling() const;
    // What stopped a Failed write.
    std::exception_ptr Failure() const;

signals:
    // How far the write is, in thousandths, a few times a second.
    void progressed(int permille);
    // Once, on the thread that started it. Failed shows no box: Failure()
    // has the error for the caller to show.
    void finished(SaveOutcome outcome);

private:
    struct Shared;
    void threadDone();

    QString m_fileName;
    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    QTimer m_tick;
    bool m_running = true;
};

// Asks before replacing fileName, then starts job in the background;
// nullptr when the user keeps the file. The caller owns what it gets (or
// gives it a parent) and hears finished().
BackgroundSave *StartSave(QWidget *parent, const QString &fileName, const SaveJob &job);

// The whole flow of a Save button: runs dialog, then SaveFile on the name
// chosen (dialog.fileName() keeps it).
SaveOutcome SaveThroughDialog(QWidget *parent, SaveFileDialog &dialog, const SaveJob &job);
