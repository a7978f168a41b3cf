// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The timed dialogs with a sound server that stops answering (SIGSTOP): a
// window closes at once whatever the output's thread is held by, and the
// callsign run and the SNR test score only what sounded, say that the
// device does not answer, and go on once it does. The test runs a
// PulseAudio server of its own (scripts/sound-server.sh), since it stops it.
#include "practice/CallRunDialog.h"
#include "practice/DrillDialog.h"
#include "practice/SnrTestDialog.h"

#include "history/HistoryStore.h"
#include "playback/MorsePlayer.h"
#include "tests/listen/PrivateSoundServer.h"
#include "widgets/Ansi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

keyquill::MorseSettings at(int wpm)
{
    keyquill::MorseSettings s;
    s.Wpm = wpm;
    s.EffectiveWpm = wpm;
    return s;
}

QString blockText(const std::vector<std::string> &groups)
{
    QStringList words;
    for (const std::string &g : groups)
        words << FromAnsi(g);
    return words.join(QLatin1Char(' '));
}

bool saysNoAnswer(const QLabel *message)
{
    return message->isVisible() && message->text().contains(QStringLiteral("не отвечает"));
}

}  // namespace

class TimedServerLossTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSoundServer> m_server;
    pid_t m_pid = 0;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<PrivateSoundServer>();
        QVERIFY2(m_server->Started(), "the private sound server starts");
        m_pid = m_server->Pid();
        QVERIFY(m_pid > 0);
    }

    void cleanup()
    {
        // Whatever a failed test left: the server goes on, and the output's
        // thread of a closed dialog ends by itself.
        ::kill(m_pid, SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(!playbackThreadRuns(), 30000);
    }

    void cleanupTestCase() { m_server.reset(); }

    // The output's thread is held inside the stopped server. Closing the
    // window must not wait for it (it used to, for MorsePlayer::kAnswerMs):
    // the window is gone while the thread is still held, and the thread
    // ends by itself once the server goes on.
    void closingDoesNotWaitForTheStoppedServer_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("callsign run") << "run";
        QTest::newRow("SNR test") << "snr";
        QTest::newRow("drill") << "drill";
    }

    void closingDoesNotWaitForTheStoppedServer()
    {
        QFETCH(QString, dialog);
        QTemporaryDir dir;
        auto history = std::make_shared<HistoryStore>(dir.filePath(QStringLiteral("history.sqlite")));
        std::unique_ptr<QDialog> window;
        if (dialog == "run")
            window = std::make_unique<CallRunDialog>(std::vector<std::string>{"K1ABC"}, at(20),
                                                     keyquill::BandSettings{}, history, 1);
        else if (dialog == "snr")
            window = std::make_unique<SnrTestDialog>(history, 1, at(20), keyquill::SetChoice{});
        else
            window = std::make_unique<DrillDialog>("KM", at(20));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *message = window->findChild<QLabel *>(QStringLiteral("Message"));
        QVERIFY(message);
        QVERIFY(message->isHidden());

        StoppedServer stopped(m_pid);
        QVERIFY(stopped.Stopped());
        if (dialog == "run") {
            QTest::keyClick(window->findChild<QLineEdit *>(QStringLiteral("Answer")), Qt::Key_Return);
        } else if (dialog == "snr") {
            window->findChild<QPushButton *>(QStringLiteral("Start"))->click();
        } else {
            static_cast<DrillDialog *>(window.get())->Start();
        }
        // The sound is handed over, and its thread is held.
        QTRY_VERIFY_WITH_TIMEOUT(saysNoAnswer(message), 20000);

        QElapsedTimer closing;
        closing.start();
        window->reject();
        window.reset();
        const qint64 closedMs = closing.elapsed();
        QVERIFY2(closedMs < MorsePlayer::kAnswerMs, qPrintable(QStringLiteral("closing took %1 ms").arg(closedMs)));
        QVERIFY2(playbackThreadRuns(), "the output's thread was waited for");
        QVERIFY(!stopped.Released());
    }

    // A call handed to a stopped server never sounds: typing it and Enter
    // scores nothing, F5 is no replay, the dialog says the device does not
    // answer; once it answers, the call sounds again and is scored, and the
    // run kept holds only calls that sounded.
    void callRunScoresOnlyCallsThatSounded()
    {
        QTemporaryDir dir;
        auto history = std::make_shared<HistoryStore>(dir.filePath(QStringLiteral("history.sqlite")));
        CallRunDialog dialog({"K1ABC", "W1AW"}, at(30), {}, history, 1);
        auto *answer = dialog.findChild<QLineEdit *>(QStringLiteral("Answer"));
        auto *result = dialog.findChild<QLabel *>(QStringLiteral("Result"));
        auto *message = dialog.findChild<QLabel *>(QStringLiteral("Message"));
        auto *summary = dialog.findChild<QPlainTextEdit *>(QStringLiteral("Summary"));
        auto *player = dialog.findChild<MorsePlayer *>();
        QVERIFY(answer && result && message && summary && player);
        QSignalSpy ended(player, &MorsePlayer::ended);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QTest::keyClick(answer, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        QTest::keyClicks(answer, QStringLiteral("K1ABC"));
        QTest::keyClick(answer, Qt::Key_Return);
        QCOMPARE(dialog.Run().Result().Answers.size(), std::size_t(1));
        QCOMPARE(dialog.Run().Score(), 150);

        {
            // Stopped in the pause: the second call goes to a server that
            // does not answer.
            StoppedServer stopped(m_pid);
            QVERIFY(stopped.Stopped());
            QTRY_VERIFY_WITH_TIMEOUT(dialog.Waiting(), 5000);
            QTest::keyClicks(answer, QStringLiteral("W1AW"));
            QTRY_VERIFY_WITH_TIMEOUT(saysNoAnswer(message), 20000);
            for (int i = 0; i < 2; ++i) {
                QTest::keyClick(answer, Qt::Key_Return);
                QCOMPARE(dialog.Run().Result().Answers.size(), std::size_t(1));
                QCOMPARE(dialog.Run().Number(), 2);
                QVERIFY2(result->text().startsWith(QStringLiteral("Позывной 2 не прозвучал и не засчитан: "
                                                                  "звуковое устройство не отвечает.")),
                         qPrintable(result->text()));
            }
            // Kept for when it sounds.
            QCOMPARE(answer->text(), QStringLiteral("W1AW"));
            QTest::keyClick(answer, Qt::Key_F5);
            QVERIFY(!dialog.Run().Replayed());
            QVERIFY(saysNoAnswer(message));
            QCOMPARE(dialog.Run().Score(), 150);
            QCOMPARE(ended.count(), 1);
            QVERIFY(!stopped.Released());
        }

        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
        QVERIFY(message->isHidden());
        QTest::keyClick(answer, Qt::Key_Return);
        QTRY_VERIFY(summary->isVisible());
        const keyquill::RunResult run = dialog.Run().Result();
        QCOMPARE(run.Calls, 2);
        QCOMPARE(run.Right, 2);
        // A call that sounded after the stall is timed from its own sound.
        QVERIFY(run.Answers[1].SinceStart < std::chrono::seconds(5));
        const std::vector<keyquill::RunRecord> kept = history->BestCallRuns(1);
        QCOMPARE(kept.size(), std::size_t(1));
        QCOMPARE(kept[0].Calls, 2);
        QCOMPARE(kept[0].Right, 2);
    }

    // Under noise the band plays through the run. Stopped between calls,
    // the server holds the band's output: the next call never sounds and is
    // not scored, F5 is no replay; once the server answers, the band plays
    // again with the call keyed into it, which is then scored, and the band
    // stops with the run.
    void callRunUnderNoiseScoresOnlyCallsThatSounded()
    {
        CallRunDialog dialog({"K1ABC", "W1AW"}, at(30), keyquill::FindBandPreset("weak")->Settings, nullptr, 1);
        auto *answer = dialog.findChild<QLineEdit *>(QStringLiteral("Answer"));
        auto *result = dialog.findChild<QLabel *>(QStringLiteral("Result"));
        auto *message = dialog.findChild<QLabel *>(QStringLiteral("Message"));
        auto *summary = dialog.findChild<QPlainTextEdit *>(QStringLiteral("Summary"));
        auto *player = dialog.findChild<MorsePlayer *>();
        QVERIFY(answer && result && message && summary && player);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Enter until it counts: an Enter before the call has sounded does not.
        const auto enterUntilScored = [&](std::size_t answers) {
            QTest::keyClick(answer, Qt::Key_Return);
            return dialog.Run().Result().Answers.size() == answers;
        };

        QTest::keyClick(answer, Qt::Key_Return);
        QVERIFY(player->PlaysBand());
        QTRY_VERIFY(dialog.Waiting());
        QTest::keyClicks(answer, QStringLiteral("K1ABC"));
        QTRY_VERIFY_WITH_TIMEOUT(enterUntilScored(1), 20000);
        QCOMPARE(dialog.Run().Score(), 150);
        QVERIFY(player->PlaysBand());

        {
            StoppedServer stopped(m_pid);
            QVERIFY(stopped.Stopped());
            QTRY_VERIFY_WITH_TIMEOUT(dialog.Waiting(), 5000);
            QTest::keyClicks(answer, QStringLiteral("W1AW"));
            QTRY_VERIFY_WITH_TIMEOUT(saysNoAnswer(message), 20000);
            for (int i = 0; i < 2; ++i) {
                QTest::keyClick(answer, Qt::Key_Return);
                QCOMPARE(dialog.Run().Result().Answers.size(), std::size_t(1));
                QVERIFY2(result->text().startsWith(QStringLiteral("Позывной 2 не прозвучал и не засчитан: "
                                                                  "звуковое устройство не отвечает.")),
                         qPrintable(result->text()));
            }
            QCOMPARE(answer->text(), QStringLiteral("W1AW"));
            QTest::keyClick(answer, Qt::Key_F5);
            QVERIFY(!dialog.Run().Replayed());
            QVERIFY(!stopped.Released());
        }

        QTRY_VERIFY2_WITH_TIMEOUT(message->isHidden() && player->PlaysBand(),
                                  qPrintable(QStringLiteral("%1 / %2 / state %3 / unresponsive %4 / %5")
                                                 .arg(message->isVisible() ? message->text() : QString())
                                                 .arg(result->text())
                                                 .arg(int(player->state()))
                                                 .arg(player->Unresponsive())
                                                 .arg(dialog.Waiting())),
                                  30000);
        QTRY_VERIFY_WITH_TIMEOUT(enterUntilScored(2), 20000);
        QTRY_VERIFY(summary->isVisible());
        QVERIFY(!player->PlaysBand());
        const keyquill::RunResult run = dialog.Run().Result();
        QCOMPARE(run.Right, 2);
        QVERIFY(!run.Answers[1].Replayed);
        // Timed from its own sound after the stall.
        QVERIFY(run.Answers[1].SinceStart < std::chrono::seconds(5));
    }

    // Blocks handed to a stopped server are not scored however often they
    // are checked, and no point of them is drawn or kept; once the server
    // answers, the block sounds again.
    void snrTestScoresOnlyBlocksThatSounded()
    {
        QTemporaryDir dir;
        auto history = std::make_shared<HistoryStore>(dir.filePath(QStringLiteral("history.sqlite")));
        SnrTestDialog dialog(history, 1, at(40), keyquill::SetChoice{}, nullptr, [] { return 7u; });
        auto *start = dialog.findChild<QPushButton *>(QStringLiteral("Start"));
        auto *copy = dialog.findChild<QLineEdit *>(QStringLiteral("Copy"));
        auto *finish = dialog.findChild<QPushButton *>(QStringLiteral("Finish"));
        auto *message = dialog.findChild<QLabel *>(QStringLiteral("Message"));
        auto *player = dialog.findChild<MorsePlayer *>();
        QVERIFY(start && copy && finish && message && player);
        QSignalSpy ended(player, &MorsePlayer::ended);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        start->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        QTest::keyClicks(copy, blockText(dialog.BlockGroups()));
        {
            StoppedServer stopped(m_pid);
            QVERIFY(stopped.Stopped());
            // Checked: the next block goes to the stopped server.
            QTest::keyClick(copy, Qt::Key_Return);
            QCOMPARE(dialog.Results().size(), std::size_t(1));
            QCOMPARE(dialog.BlockSnr(), std::optional<double>(8));
            // Too soon: nothing of it has played.
            QTest::keyClicks(copy, blockText(dialog.BlockGroups()));
            QTest::keyClick(copy, Qt::Key_Return);
            QCOMPARE(dialog.Results().size(), std::size_t(1));
            QTRY_VERIFY_WITH_TIMEOUT(saysNoAnswer(message), 20000);
            for (int i = 0; i < 2; ++i) {
                QTest::keyClick(copy, Qt::Key_Return);
                QCOMPARE(dialog.Results().size(), std::size_t(1));
                QVERIFY2(message->text().startsWith(QStringLiteral("Блок 2 не прозвучал и не засчитан: "
                                                                   "звуковое устройство не отвечает.")),
                         qPrintable(message->text()));
            }
            QTest::keyClick(copy, Qt::Key_P, Qt::ControlModifier);
            QCOMPARE(dialog.Results().size(), std::size_t(1));
            QVERIFY(saysNoAnswer(message));
            QCOMPARE(ended.count(), 1);
            QVERIFY(!stopped.Released());
        }

        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
        QVERIFY(message->isHidden());
        QTest::keyClick(copy, Qt::Key_Return);
        QCOMPARE(dialog.Results().size(), std::size_t(2));
        QCOMPARE(dialog.Results()[1].SnrDb, 8.0);
        QCOMPARE(dialog.Results()[1].Accuracy, 100.0);
        finish->click();
        const std::vector<SnrTestRecord> kept = history->SnrTests(1);
        QCOMPARE(kept.size(), std::size_t(1));
        QCOMPARE(kept[0].Points.size(), std::size_t(2));
    }
};

QTEST_MAIN(TimedServerLossTest)
#include "TimedServerLossTest.moc"
