// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for listening; run by hand from a release build, with the private
// sound server running (eval "$(scripts/sound-server.sh start)"), never as
// a test.
//   keyquill_listen_bench [RUNS]
//  - Play to first sound: from the call of Play to the first sample of the
//    sound at the sink's monitor, recorded with parec (so it includes
//    parec's own 10 ms), for a short text and for 255 groups at 5 WPM, with
//    no lead-in so that the first sample is tone; and how long Play keeps
//    the window's thread.
//  - Opening the dialog: from its construction to its first paint, with no
//    history yet and with a history of 1000 checks (read and checked whole
//    when the dialog opens, for the learners and their places).
//  - CPU while playing: this process's and the sound server's processor
//    time over 10 s of playback through the dialog, as a share of one core.
#include "history/HistoryStore.h"
#include "practice/ListenDialog.h"
#include "playback/MorsePlayer.h"

#include "core/Generator.h"
#include "core/PracticeText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds on a steady clock.
double now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Runs the event loop for ms, sleeping while there is nothing to do.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Records the default sink's monitor; the time its first non-zero sample
// arrived, or a negative number.
class FirstSound
{
public:
    bool start()
    {
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, [this] { take(); });
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=@DEFAULT_MONITOR@"), QStringLiteral("--raw"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                       QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
        if (!m_parec.waitForStarted(5000))
            return false;
        // Running once silence comes in.
        while (!m_receiving && m_parec.waitForReadyRead(5000))
            take();
        return m_receiving;
    }

    ~FirstSound()
    {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }

    double heardAt() const { return m_heardAt; }

private:
    void take()
    {
        const QByteArray bytes = m_parec.readAllStandardOutput();
        m_receiving = m_receiving || !bytes.isEmpty();
        if (m_heardAt >= 0)
            return;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            if (bytes[i] != 0 || bytes[i + 1] != 0) {
                m_heardAt = now();
                return;
            }
        }
    }

    QProcess m_parec;
    bool m_receiving = false;
    double m_heardAt = -1;
};

double processorMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The processor time of another process, from /proc, or -1.
double processorMsOf(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
    if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(')').last().split(' ');
    // After the name: state is field 3, utime 14 and stime 15 (1-based).
    const double ticks = fields.value(12).toDouble() + fields.value(13).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

keyquill::PracticeText drawn(int groups)
{
    keyquill::SetChoice choice;
    choice.Alphabet = keyquill::Alphabet::English;
    choice.CharSet = keyquill::CharSet::LettersAndDigits;
    return keyquill::DrawPracticeText(groups, choice, [] { return std::uint32_t(1); });
}

void firstSound(const char *what, const keyquill::PracticeText &text, int wpm, int runs)
{
    keyquill::MorseSettings settings;
    settings.Wpm = settings.EffectiveWpm = wpm;
    settings.LeadInMs = 0;
    const std::string bytes = text.FileBytes();
    std::vector<double> call, heard;
    for (int run = 0; run < runs; ++run) {
        FirstSound recorder;
        if (!recorder.start()) {
            std::printf("parec does not record\n");
            return;
        }
        MorsePlayer player;
        const double start = now();
        player.Play(bytes, settings);
        call.push_back(now() - start);
        while (recorder.heardAt() < 0 && now() - start < 5000)
            wait(1);
        if (recorder.heardAt() >= 0)
            heard.push_back(recorder.heardAt() - start);
        player.Stop();
    }
    if (heard.empty()) {
        std::printf("%s: nothing heard\n", what);
        return;
    }
    std::printf("%-34s Play call: median %5.1f ms, max %5.1f ms; first sound: median %5.1f ms, "
                "max %5.1f ms (%zu runs)\n",
                what, median(call), *std::max_element(call.begin(), call.end()), median(heard),
                *std::max_element(heard.begin(), heard.end()), heard.size());
}

void processorWhilePlaying(const QByteArray &serverPid)
{
    ListenDialog dialog(drawn(255));
    dialog.show();
    auto *play = dialog.findChild<QPushButton *>(QStringLiteral("PlayPause"));
    play->click();
    wait(1000);
    const double wall = now(), self = processorMs(), server = processorMsOf(serverPid);
    wait(10000);
    const double seconds = (now() - wall) / 1000.0;
    std::printf("CPU while playing (dialog shown, 20 WPM): this process %.1f %% of one core",
                (processorMs() - self) / seconds / 10.0);
    if (server >= 0)
        std::printf(", the sound server %.1f %%", (processorMsOf(serverPid) - server) / seconds / 10.0);
    std::printf(" (%.0f s)\n", seconds);
    play->click();
}

}  // namespace

// Construction to first paint of the dialog, in a fresh data folder holding
// a history of checks checks.
void openDialog(int checks, int runs)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    if (checks > 0) {
        HistoryStore history;
        CheckRecord r;
        r.When = QDateTime::currentDateTimeUtc();
        r.SetName = QStringLiteral("Буквы");
        r.Set = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        r.Score.Sent = 250;
        r.Score.Right = 240;
        r.Score.Accuracy = 96.0;
        for (char c = 'A'; c <= 'Z'; ++c)
            r.Score.Chars.push_back({c, 10, 9});
        for (int i = 0; i < checks; ++i)
            history.Add(r);
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = now();
        ListenDialog dialog(drawn(50));
        struct FirstPaint : QObject {
            bool painted = false;
            bool eventFilter(QObject *, QEvent *event) override
            {
                painted = painted || event->type() == QEvent::Paint;
                return false;
            }
        } watch;
        dialog.installEventFilter(&watch);
        dialog.show();
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        times.push_back(now() - start);
    }
    std::printf("Opening the dialog, %4d checks in the history: median %5.1f ms, max %5.1f ms (%d runs)\n",
                checks, median(times), *std::max_element(times.begin(), times.end()), runs);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::printf("needs the private sound server: eval \"$(scripts/sound-server.sh start)\"\n");
        return 1;
    }
    // The dialog remembers its settings; not in the user's file.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    openDialog(0, runs);
    openDialog(1000, runs);

    keyquill::PracticeText paris;
    paris.Groups = {"PARIS"};
    firstSound("1 group at 20 WPM", paris, 20, runs);
    firstSound("255 groups at 5 WPM", drawn(255), 5, runs);

    QByteArray serverPid;
    QFile pidFile(qEnvironmentVariable("KEYQUILL_SOUND_SERVER_DIR") + QStringLiteral("/pulse/pid"));
    if (pidFile.open(QIODevice::ReadOnly))
        serverPid = pidFile.readAll();
    processorWhilePlaying(serverPid);
    return 0;
}
