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

namespace {

// Runs the write on a thread of its own while this thread's events go on,
// so that the windows repaint and Cancel can be pressed.
SaveOutcome writeInBackground(QWidget *parent, const QString &fileName, const std::string &path,
                              const SaveJob &job)
{
    struct Shared {
        std::atomic<std::int64_t> done{0};
        std::atomic<std::int64_t> total{1};
        std::atomic<bool> cancel{false};
        std::exception_ptr failure;
    };
    // The thread holds its own share: nothing it touches dies before it ends.
    auto shared = std::make_shared<Shared>();

    QProgressDialog progress(job.progressText.arg(QDir::toNativeSeparators(fileName)),
                             QObject::tr("Отмена"), 0, 1000, parent);
    progress.setObjectName(QStringLiteral("SaveProgress"));
    progress.setWindowTitle(job.progressTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(300);
    progress.setValue(0);

    QThread *thread = QThread::create([shared, write = job.write, path] {
        try {
            write(path, [shared](std::int64_t done, std::int64_t total) {
                shared->done.store(done);
                shared->total.store(std::max<std::int64_t>(1, total));
                return !shared->cancel.load();
            });
        } catch (...) {
            shared->failure = std::current_exception();
        }
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        progress.setValue(static_cast<int>(shared->done.load() * 1000 / shared->total.load()));
    });
    bool running = true;
    // Closing the box says "canceled" too; only a Cancel while the write
    // runs is the user's.
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        if (!running)
            return;
        shared->cancel.store(true);
        progress.setLabelText(QObject::tr("Запись отменяется…"));
    });
    thread->start();
    tick.start(50);
    loop.exec();
    running = false;
    thread->wait();
    delete thread;
    tick.stop();
    progress.close();

    if (!shared->failure)
        return SaveOutcome::Saved;
    // A writer stopped by Cancel says so in its own words; the user asked
    // for it, so it is no error to show.
    if (shared->cancel.load())
        return SaveOutcome::Cancelled;
    try {
        std::rethrow_exception(shared->failure);
    } catch (const std::exception &error) {
        showError(parent, error);
    } catch (...) {
        showError(parent, std::runtime_error("the file was not written"));
    }
    return SaveOutcome::Failed;
}

}  // namespace

SaveOutcome SaveFile(QWidget *parent, const QString &fileName, const SaveJob &job)
{
    if (QFileInfo::exists(fileName) && !confirmReplace(parent, fileName))
        return SaveOutcome::NotReplaced;
    const std::string path = CorePath(fileName);
    if (job.background)
        return writeInBackground(parent, fileName, path, job);
    try {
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
