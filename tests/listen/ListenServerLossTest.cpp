// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A sound server that goes away while the dialog plays: the playback stops
// with a message, and nothing crashes or hangs. The test runs a PulseAudio
// server of its own (scripts/sound-server.sh), since it kills it.
#include "tests/listen/ListenFixture.h"

#include "tests/listen/PrivateSoundServer.h"

#include <QElapsedTimer>

namespace {

// How long closing used to wait for a stalled output (MorsePlayer::kAnswerMs,
// in the module, which this test reaches only through the window's loader).
constexpr qint64 kOldCloseWaitMs = 3000;

}  // namespace

class ListenServerLossTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporarySettings> m_settings;
    std::unique_ptr<PrivateSoundServer> m_server;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<PrivateSoundServer>();
        QVERIFY2(m_server->Started(), "the private sound server starts");
        m_settings = std::make_unique<TemporarySettings>();
    }

    void cleanupTestCase() { m_server.reset(); }

    // A server that stops answering (SIGSTOP) holds every call of the output
    // for as long as it is stopped. The dialog must not wait for it: Play
    // returns at once, says in time that the device does not answer while
    // the server is still stopped, and plays again once it answers.
    void serverStalledDoesNotFreezeTheDialog()
    {
        const pid_t server = m_server->Pid();
        QVERIFY(server > 0);

        ListenFixture d;
        QVERIFY(d.ready());
        d.PlayPause->click();
        QTRY_VERIFY(d.Progress->value() > 200);
        d.Stop->click();

        {
            StoppedServer stopped(server);
            QVERIFY(stopped.Stopped());
            d.PlayPause->click();
            QTRY_VERIFY_WITH_TIMEOUT(d.Message->text().contains(QStringLiteral("не отвечает")), 20000);
            QVERIFY2(!stopped.Released(), "the dialog waited for the stopped server");
            QCOMPARE(d.PlayPause->text(), QStringLiteral("&Воспроизвести"));
            QVERIFY(!d.PlayPause->isEnabled());
            QVERIFY(d.SaveSound->isEnabled());
        }
        QTRY_VERIFY_WITH_TIMEOUT(d.PlayPause->isEnabled(), 30000);
        d.PlayPause->click();
        QTRY_VERIFY_WITH_TIMEOUT(d.Progress->value() > 200, 20000);
        d.dialog->reject();
    }

    // Closed while its output's thread is held inside the stopped server,
    // the dialog goes at once (it used to wait for the thread), and the
    // thread ends by itself when the server goes on.
    void closingDoesNotWaitForTheStoppedServer()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        {
            StoppedServer stopped(m_server->Pid());
            QVERIFY(stopped.Stopped());
            d.PlayPause->click();
            QTRY_VERIFY_WITH_TIMEOUT(d.Message->text().contains(QStringLiteral("не отвечает")), 20000);
            QElapsedTimer closing;
            closing.start();
            d.dialog->reject();
            d.dialog.reset();
            const qint64 closedMs = closing.elapsed();
            QVERIFY2(closedMs < kOldCloseWaitMs, qPrintable(QStringLiteral("closing took %1 ms").arg(closedMs)));
            QVERIFY2(playbackThreadRuns(), "the output's thread was waited for");
            QVERIFY(!stopped.Released());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!playbackThreadRuns(), 30000);
    }

    void serverGoneWhilePlaying()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        QVERIFY(d.PlayPause->isEnabled());
        d.PlayPause->click();
        QTRY_VERIFY(d.Progress->value() > 200);

        QVERIFY(m_server->Stop());
        QTRY_COMPARE_WITH_TIMEOUT(d.PlayPause->text(), QStringLiteral("&Воспроизвести"), 10000);
        QVERIFY(!d.Stop->isEnabled());
        QCOMPARE(d.Progress->value(), 0);
        QVERIFY(d.Message->isVisible());
        QVERIFY2(d.Message->text().startsWith(QStringLiteral("Воспроизведение прервано")),
                 qPrintable(d.Message->text()));
        // Play waits for a device to come back; saving the sound goes on.
        QVERIFY(!d.PlayPause->isEnabled());
        QVERIFY(d.SaveSound->isEnabled());
        d.dialog->reject();
    }
};

QTEST_MAIN(ListenServerLossTest)
#include "ListenServerLossTest.moc"
