// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for checking a copy in the practice dialog's check panel; run by
// hand from a release build (offscreen is enough), never as a test.
//   keyquill_check_bench
// For a 255-group text and copies from 300 bytes to a 1 MB paste (cut to
// the panel's 16,384 characters), in several shapes: the time of the paste,
// of «Проверить» to its result, of redrawing the result at another width,
// and the longest time the window's thread went without running its event
// loop meanwhile (a 5 ms timer's largest gap): what a user sees as a frozen
// window. The goal is 50 ms. The process's peak resident memory is printed
// at the end of each case.
#include "history/HistoryStore.h"
#include "practice/CheckPanel.h"

#include "core/Generator.h"
#include "core/PracticeText.h"
#include "core/Scoring.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace {

double peakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The longest gap between the beats of a 5 ms timer while work runs, and
// the work's own time, in ms.
struct Timing
{
    double Total = 0;
    double LongestGap = 0;
};

// Runs start() and then the event loop until done() holds and the marks
// have stopped growing (they are written a slice at a time): the time to
// their last change, and the longest stretch without an event loop turn
// (start itself counts as one when it does not return at once).
QTextEdit *gMarks = nullptr;

Timing measure(const std::function<void()> &start, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    Timing timing;
    qint64 last = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 t = clock.nsecsElapsed();
        timing.LongestGap = std::max(timing.LongestGap, double(t - last) / 1e6);
        last = t;
    });
    beat.start(5);
    clock.start();
    start();
    const qint64 afterStart = clock.nsecsElapsed();
    timing.LongestGap = std::max(timing.LongestGap, double(afterStart - last) / 1e6);
    last = afterStart;
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    qint64 lastChange = clock.nsecsElapsed();
    int size = gMarks ? gMarks->document()->characterCount() : 0;
    while (clock.nsecsElapsed() - lastChange < 200'000'000) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
        const int now = gMarks ? gMarks->document()->characterCount() : 0;
        if (now != size) {
            size = now;
            lastChange = clock.nsecsElapsed();
        }
    }
    timing.Total = double(lastChange) / 1e6;
    return timing;
}

keyquill::PracticeText drawn()
{
    keyquill::SetChoice choice;
    choice.Alphabet = keyquill::Alphabet::English;
    choice.CharSet = keyquill::CharSet::LettersAndDigits;
    return keyquill::DrawPracticeText(255, choice, [] { return std::uint32_t(1); }).WithPrefix(true);
}

// A megabyte and more of text in one of the shapes a paste comes in.
QString paste(const char *shape, std::size_t bytes, const keyquill::PracticeText &text)
{
    std::mt19937 rng(7);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString out;
    out.reserve(qsizetype(bytes) + 64);
    const std::string shapeName = shape;
    std::size_t group = 0;
    while (std::size_t(out.size()) < bytes) {
        if (shapeName == "the key again and again") {
            out += QString::fromStdString(text.Groups[group++ % text.Groups.size()]) + QLatin1Char(' ');
        } else if (shapeName == "random groups of five") {
            for (int k = 0; k < 5; ++k)
                out += letters[int(rng() % unsigned(letters.size()))];
            out += (++group % 10 == 0) ? QLatin1Char('\n') : QLatin1Char(' ');
        } else {  // one line without a space
            out += letters[int(rng() % unsigned(letters.size()))];
        }
    }
    out.truncate(qsizetype(bytes));
    return out;
}

void report(const char *what, const Timing &t)
{
    std::printf("  %-34s %8.1f ms, longest event-loop gap %7.1f ms\n", what, t.Total, t.LongestGap);
}

void checkCase(const char *shape, std::size_t bytes, bool viaClipboard)
{
    QTemporaryDir folder;
    const keyquill::PracticeText text = drawn();
    CheckPanel panel(text, {}, nullptr, std::make_shared<HistoryStore>(folder.filePath(QStringLiteral("h.sqlite"))));
    panel.resize(800, 700);
    panel.show();
    QApplication::processEvents();
    auto *copy = panel.findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
    auto *check = panel.findChild<QPushButton *>(QStringLiteral("Check"));
    auto *result = panel.findChild<QWidget *>(QStringLiteral("Result"));
    gMarks = panel.findChild<QTextEdit *>(QStringLiteral("Marks"));
    const QString pasted = paste(shape, bytes, text);

    std::printf("%s, %zu bytes%s:\n", shape, bytes, viaClipboard ? ", pasted" : ", typed");
    if (viaClipboard) {
        QApplication::clipboard()->setText(pasted);
        copy->setFocus();
        report("paste", measure([&] { copy->paste(); }, [] { return true; }));
    } else {
        copy->setPlainText(pasted);
    }
    std::printf("  %-34s %8lld characters kept\n", "the copy", static_cast<long long>(copy->toPlainText().size()));

    // The scoring alone, on this thread, for comparison.
    {
        std::vector<std::string> key = text.Groups;
        const std::string typed = keyquill::TypedTextToCp1251(copy->toPlainText().toStdString());
        QElapsedTimer clock;
        clock.start();
        const keyquill::ScoreResult r = keyquill::ScoreCopy(key, typed, keyquill::FrameOf(text));
        std::printf("  %-34s %8.1f ms (%d sent, %d extra)\n", "ScoreCopy alone", double(clock.nsecsElapsed()) / 1e6,
                    r.Sent, r.Extra);
    }

    report("«Проверить» to its result", measure([&] { check->click(); }, [&] { return result->isVisible(); }));
    // Again, the history file now open and checked: what every check
    // after a session's first costs.
    auto *summary = panel.findChild<QLabel *>(QStringLiteral("Summary"));
    summary->clear();
    report("«Проверить» again", measure([&] { check->click(); }, [&] { return !summary->text().isEmpty(); }));
    // Another width: the marks are drawn again for it.
    report("the result at another width", measure([&] { panel.resize(600, 700); }, [] { return true; }));
    report("the result at the first width", measure([&] { panel.resize(800, 700); }, [] { return true; }));
    std::printf("  %-34s %8d lines\n", "the marks", gMarks->document()->blockCount());
    std::printf("  %-34s %8.1f MB\n", "peak resident memory so far", peakResidentMb());
}

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("peak resident memory at start: %.1f MB\n", peakResidentMb());
    checkCase("the key again and again", 300, false);
    checkCase("random groups of five", 300, false);
    for (const char *shape : {"the key again and again", "random groups of five", "one line without a space"})
        checkCase(shape, 1024 * 1024, true);
    return 0;
}
