// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// How the dialogs that read the history open with years of practice kept:
// histories of 0, 1,000, 10,000 and 100,000 checks (with callsign runs, SNR
// tests and drill answers in proportion, and a second learner's rows) made
// by the program's own writer, then, for each, the practice dialog, «История…»
// and «Прогресс…» opened cold (a new store on the file, as a new session
// has) from construction to the end of the first repaint, paired in the same
// process with a bare Qt message box. Each history and dialog runs in a
// process of its own, so that its peak memory is its own. Run by hand on the
// offscreen platform; it prints figures and never fails on time. Last, for
// each history, what the whole-file check costs a session's first write.
//   keyquill_history_bench [--runs N] [--sizes 0,1000,...] [--dir FOLDER]
#include "history/HistoryDialog.h"
#include "history/HistoryStore.h"
#include "practice/ListenDialog.h"
#include "practice/ProgressDialog.h"

#include "core/PracticeText.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Where a history of count checks lives: XDG_DATA_HOME of the child is
// folder/count, so that the practice dialog finds it where it looks.
QString historyPath(const QString &folder, int count)
{
    return QStringLiteral("%1/%2/Keyquill/Keyquill/history.sqlite").arg(folder).arg(count);
}

QString folderOf(const QString &folder, int count)
{
    return QStringLiteral("%1/%2").arg(folder).arg(count);
}

// A learner who checks ten texts a day: the checks spread over count / 10
// days (two months at least) up to an hour ago; every tenth is the second
// learner's, every fifth through band conditions, every tenth a check made
// after the key was shown. One callsign run per ten checks, one SNR test
// per fifty, one drill answer per check.
void makeHistory(const QString &path, int count)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    HistoryStore store(path);
    store.Open();
    const qint64 second = store.AddLearner(QStringLiteral("Ученик 2"));
    QRandomGenerator random(count + 1);
    const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const qint64 spanMs = std::max<qint64>(60, count / 10) * 86400000LL;
    const std::string russian = "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
                                "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF" "0123456789";
    for (int i = 0; i < count; ++i) {
        const QDateTime when = end.addMSecs(-spanMs + spanMs * i / std::max(count, 1));
        const qint64 learner = i % 10 == 9 ? second : 1;
        CheckRecord r;
        r.When = when;
        r.Alphabet = keyquill::Alphabet::Russian;
        r.SetCode = 20;
        r.SetName = QStringLiteral("Буквы");
        r.Set = QStringLiteral("АБВГДЕЖЗИЙКЛМНОП");
        r.Groups = 20;
        r.Wpm = 15 + static_cast<int>(random.bounded(16));
        r.EffectiveWpm = r.Wpm - 3;
        r.ToneHz = 650;
        r.LearnerId = learner;
        r.ListenedMs = 60000 + static_cast<int>(random.bounded(120000));
        r.Conditions = i % 5 == 4 ? QStringLiteral("qrm") : QString();
        r.Attempt = i % 10 == 3 ? 2 : 1;
        keyquill::ScoreResult &s = r.Score;
        std::string used;
        for (int c = 0; c < 10; ++c) {
            char ch = russian[random.bounded(static_cast<quint32>(russian.size()))];
            if (used.find(ch) != std::string::npos)
                continue;
            used += ch;
            const int sent = 5 + static_cast<int>(random.bounded(10));
            const int right = sent - static_cast<int>(random.bounded(3));
            s.Chars.push_back({ch, sent, right});
            s.Sent += sent;
            s.Right += right;
        }
        std::sort(s.Chars.begin(), s.Chars.end(), [](const auto &a, const auto &b) {
            return static_cast<unsigned char>(a.Char) < static_cast<unsigned char>(b.Char);
        });
        s.Substituted = (s.Sent - s.Right) / 2;
        s.Missed = s.Sent - s.Right - s.Substituted;
        s.Extra = static_cast<int>(random.bounded(3));
        s.Accuracy = 100.0 * s.Right / s.Sent;
        if (s.Chars.size() >= 2)
            s.Confusions.push_back({s.Chars[0].Char, s.Chars[1].Char, 1 + static_cast<int>(random.bounded(2))});
        store.Add(r);
        store.AddDrillAnswer(learner, {when, used[0], random.bounded(4) != 0,
                                       300 + static_cast<int>(random.bounded(1500))});
        if (i % 10 == 5)
            store.AddCallRun(learner, {static_cast<int>(random.bounded(3000)), 20 + static_cast<int>(random.bounded(20)),
                                       30, 50, when.toSecsSinceEpoch(), 300000});
        if (i % 50 == 25) {
            SnrTestRecord test{0, when, 20, 20, 650, {}, 400000};
            for (int db = 10; db >= -4; db -= 2)
                test.Points.push_back({static_cast<double>(db), std::min(100.0, 60.0 + 5.0 * db)});
            store.AddSnrTest(learner, test);
        }
    }
    if (count > 0) {
        store.SetCourseLesson(1, QStringLiteral("russian"), 12);
        for (int lesson = 1; lesson < 12; ++lesson)
            store.AddLessonPass(1, QStringLiteral("russian"), lesson, end.addDays(-lesson * 3));
    }
}

long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Shows dialog and runs the events until its first repaint has ended.
double showAndPaint(QWidget &dialog, const QElapsedTimer &clock)
{
    struct Painted : QObject
    {
        bool done = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                done = true;
            return false;
        }
    } painted;
    dialog.installEventFilter(&painted);
    dialog.show();
    // The paint event comes first in the repaint of the whole window; the
    // processEvents that delivered it returns once the repaint is flushed.
    while (!painted.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    dialog.removeEventFilter(&painted);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One dialog on one history, runs times after a warm-up of each: prints
// "DIALOG_MS BARE_MS PEAK_KIB".
// The whole-file check's cost to a session: the open with a first read,
// a write made at once after it (which waits for the check's verdict, the
// worst case), and a write after that. Prints "OPEN_MS FIRST_WRITE_MS
// NEXT_WRITE_MS", medians; each run adds a drill answer to the history.
int writes(const QString &path, int runs)
{
    std::vector<double> open, first, next;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        HistoryStore store(path);
        store.Learners();
        open.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        const DrillAnswerRecord answer{QDateTime::currentDateTimeUtc(), 'K', true, 400};
        clock.restart();
        store.AddDrillAnswer(2, answer);
        first.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        store.AddDrillAnswer(2, answer);
        next.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("%.1f %.1f %.1f\n", median(open), median(first), median(next));
    return 0;
}

int child(const QString &kind, const QString &path, int runs)
{
    if (kind == QLatin1String("writes"))
        return writes(path, runs);
    const std::function<double()> open = [&]() -> double {
        QElapsedTimer clock;
        clock.start();
        auto store = std::make_shared<HistoryStore>(path);
        if (kind == QLatin1String("history")) {
            HistoryDialog dialog(store, keyquill::Alphabet::Russian, nullptr, {}, 1);
            return showAndPaint(dialog, clock);
        }
        if (kind == QLatin1String("progress")) {
            ProgressDialog dialog(store, 1, QStringLiteral("Ученик 1"));
            return showAndPaint(dialog, clock);
        }
        // The practice dialog makes its own store, on the user's file.
        keyquill::PracticeText text;
        text.Groups = {"ПАРИЖ", "КОРАН"};
        ListenDialog dialog(text);
        return showAndPaint(dialog, clock);
    };
    const auto bare = []() -> double {
        QElapsedTimer clock;
        clock.start();
        QMessageBox box(QMessageBox::Information, QStringLiteral("О программе"),
                        QStringLiteral("Keyquill: тексты для приёма на слух."), QMessageBox::Ok);
        return showAndPaint(box, clock);
    };
    bare();
    open();
    std::vector<double> times, bareTimes;
    for (int i = 0; i < runs; ++i) {
        bareTimes.push_back(bare());
        times.push_back(open());
    }
    std::printf("%.1f %.1f %ld\n", median(times), median(bareTimes), peakKiB());
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keyquill"));
    const QStringList args = QApplication::arguments();
    if (args.value(1) == QLatin1String("--child"))
        return child(args.value(2), args.value(3), args.value(4).toInt());

    int runs = 9;
    QList<int> sizes{0, 1000, 10000, 100000};
    QString folder;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            folder = args[i + 1];
        else if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &size : args[i + 1].split(QLatin1Char(',')))
                sizes << size.toInt();
        }
    }
    // On a RAM disk by default: the figures are the program's, not the disk's.
    QTemporaryDir made(QFileInfo::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/keyquill-bench-XXXXXX")
                                                                 : QDir::tempPath() + QStringLiteral("/keyquill-bench-XXXXXX"));
    if (folder.isEmpty())
        folder = made.path();
    QTemporaryDir config;

    std::printf("median of %d cold opens, construction to the end of the first repaint, ms; peak memory, MiB\n", runs);
    std::printf("%-10s %-10s %10s %10s %10s %10s\n", "checks", "dialog", "open", "bare box", "peak", "file MiB");
    for (const int size : sizes) {
        const QString path = historyPath(folder, size);
        if (!QFileInfo::exists(path)) {
            QElapsedTimer clock;
            clock.start();
            makeHistory(path, size);
            std::fprintf(stderr, "history of %d checks made in %.1f s\n", size,
                         static_cast<double>(clock.elapsed()) / 1000);
        }
        for (const char *kind : {"listen", "history", "progress", "writes"}) {
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_DATA_HOME"), folderOf(folder, size));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
            process.setProcessEnvironment(env);
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Fewer runs where one open takes seconds.
            process.start(QApplication::applicationFilePath(),
                          {QStringLiteral("--child"), QString::fromLatin1(kind), path, QString::number(runs)});
            process.waitForFinished(-1);
            const QStringList figures = QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char(' '));
            if (figures.size() < 3) {
                std::printf("%-10d %-10s failed\n", size, kind);
                continue;
            }
            if (std::string(kind) == "writes") {
                std::printf("%-10d %-10s open and read %s ms, first write %s ms, next write %s ms\n", size, kind,
                            qPrintable(figures[0]), qPrintable(figures[1]), qPrintable(figures[2].trimmed()));
                std::fflush(stdout);
                continue;
            }
            std::printf("%-10d %-10s %10s %10s %10.1f %10.1f\n", size, kind, qPrintable(figures[0]),
                        qPrintable(figures[1]), figures[2].trimmed().toDouble() / 1024,
                        static_cast<double>(QFileInfo(path).size()) / (1024 * 1024));
            std::fflush(stdout);
        }
    }
    return 0;
}
