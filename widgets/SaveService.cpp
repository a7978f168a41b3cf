// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/SaveService.h"

#include "widgets/Ansi.h"
#include "widgets/Dialogs.h"
#include "widgets/SaveFileDialog.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>

// Runs a save job and reports how it ended, on the calling thread or on a worker. The worker and
// its BackgroundSave talk through Shared: the worker stores its progress, polls the cancel flag
// and leaves any exception there, while a timer turns the counters into progressed signals. Once
// the thread ends, threadDone settles the outcome. SaveThroughDialog leads to SaveFile, which asks
// before replacing and then writes directly or behind a progress box; StartSave hands the running
// save to its caller instead.
struct BackgroundSave::Shared {
    std::atomic<std::int64_t> done{0};
    // Starts at 1 because a tick may divide by it before the writer's first report.
    std::atomic<std::int64_t> total{1};
    std::atomic<bool> cancel{false};
    std::exception_ptr failure;  // written by the thread before it ends
};

BackgroundSave::BackgroundSave(const QString &fileName, const SaveJob &job, QObject *parent)
    : QObject(parent), m_fileName(fileName), m_shared(std::make_shared<Shared>())
{
    // The thread holds its own share: nothing it touches dies before it ends.
    m_thread = QThread::create([shared = m_shared, write = job.write, path = CorePath(fileName)] {
        // An exception leaving the thread's function would end the program, so it is stored for
        // Failure() to hand over.
        try {
            write(path, [shared](std::int64_t done, std::int64_t total) {
                shared->done.store(done);
                shared->total.store(std::max<std::int64_t>(1, total));
                // False is how a cancel reaches the writer; it takes effect only when the writer
                // next reports progress.
                return !shared->cancel.load();
            });
        } catch (...) {
            shared->failure = std::current_exception();
        }
    });
    // The signal comes from the worker while this object lives in the creating thread, so
    // threadDone is queued and needs that thread's event loop.
    connect(m_thread, &QThread::finished, this, &BackgroundSave::threadDone);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // Progress is in thousandths: 250 of 2000 gives 125.
        emit progressed(static_cast<int>(m_shared->done.load() * 1000 / m_shared->total.load()));
    });
    m_thread->start();
    m_tick.start(50);
}

BackgroundSave::~BackgroundSave()
{
    // Still set only if threadDone hasn't run. A running QThread must not be deleted, so this
    // blocks until the writer returns.
    if (m_thread) {
        m_shared->cancel.store(true);
        m_thread->wait();
        delete m_thread;
    }
}

void BackgroundSave::Cancel()
{
    // Ignored after the end, so that a late call from a progressed(1000) slot can't turn a failure
    // into Cancelled.
    if (m_running)
        m_shared->cancel.store(true);
}

bool BackgroundSave::Cancelling() const
{
    return m_running && m_shared->cancel.load();
}

std::exception_ptr BackgroundSave::Failure() const
{
    // The exception pointer isn't atomic, so it is withheld until threadDone has waited for the
    // worker.
    return m_running ? nullptr : m_shared->failure;
}

void BackgroundSave::threadDone()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_tick.stop();
    // Cleared before the signals below, so their slots can already read Failure(). A cancel that
    // came too late to stop the writer leaves no failure and still ends as Saved.
    m_running = false;
    emit progressed(1000);
    // A writer stopped by Cancel says so in its own words; the user asked
    // for it, so it is no failure.
    if (!m_shared->failure)
        emit finished(SaveOutcome::Saved);
    else
        emit finished(m_shared->cancel.load() ? SaveOutcome::Cancelled : SaveOutcome::Failed);
}

BackgroundSave *StartSave(QWidget *parent, const QString &fileName, const SaveJob &job)
{
    if (QFileInfo::exists(fileName) && !confirmReplace(parent, fileName))
        return nullptr;
    // Created without a parent, so the caller must delete it; null above means the user refused
    // the replacement.
    return new BackgroundSave(fileName, job);
}

namespace {

// The write in the background while a window-modal box shows its progress
// and this thread's events go on, so that the windows repaint and Cancel
// can be pressed.
SaveOutcome writeInBackground(QWidget *parent, const QString &fileName, const SaveJob &job)
{
    QProgressDialog progress(job.progressText.arg(QDir::toNativeSeparators(fileName)),
                             QObject::tr("Отмена"), 0, 1000, parent);
    progress.setObjectName(QStringLiteral("SaveProgress"));
    progress.setWindowTitle(job.progressTitle);
    progress.setWindowModality(Qt::WindowModal);
    // Otherwise the box would reset and close itself at 1000, which is emitted before the outcome
    // is known here.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(300);
    progress.setValue(0);

    // The thread starts at once, but its signals arrive through this thread's events, so the
    // connections made before loop.exec() miss none.
    BackgroundSave save(fileName, job);
    QEventLoop loop;
    SaveOutcome outcome = SaveOutcome::Failed;
    QObject::connect(&save, &BackgroundSave::progressed, &progress, &QProgressDialog::setValue);
    QObject::connect(&save, &BackgroundSave::finished, &loop, [&](SaveOutcome result) {
        outcome = result;
        loop.quit();
    });
    // Closing the box says "canceled" too; only a Cancel while the write
    // runs is the user's.
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        if (!save.Running())
            return;
        save.Cancel();
        progress.setLabelText(QObject::tr("Запись отменяется…"));
    });
    loop.exec();
    progress.close();
    if (outcome == SaveOutcome::Failed) {
        // Rethrown to recover the type: a std::exception shows its own message, anything else a
        // fixed one.
        try {
            std::rethrow_exception(save.Failure());
        } catch (const std::exception &error) {
            showError(parent, error);
        } catch (...) {
            showError(parent, std::runtime_error("the file was not written"));
        }
    }
    return outcome;
}

}  // namespace

SaveOutcome SaveFile(QWidget *parent, const QString &fileName, const SaveJob &job)
{
    if (QFileInfo::exists(fileName) && !confirmReplace(parent, fileName))
        return SaveOutcome::NotReplaced;
    if (job.background)
        return writeInBackground(parent, fileName, job);
    const std::string path = CorePath(fileName);
    try {
        // Without a background thread nothing can cancel, so the writer is always told to go on.
        job.write(path, [](std::int64_t, std::int64_t) { return true; });
    } catch (const std::exception &error) {
        showError(parent, error);
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}

SaveOutcome SaveThroughDialog(QWidget *parent, SaveFileDialog &dialog, const SaveJob &job)
{
    if (!dialog.execute(parent))
        return SaveOutcome::NotChosen;
    return SaveFile(parent, dialog.fileName(), job);
}
