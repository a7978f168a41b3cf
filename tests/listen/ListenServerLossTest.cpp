// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A sound server that goes away while the dialog plays: the playback stops
// with a message, and nothing crashes or hangs. The test runs a PulseAudio
// server of its own (scripts/sound-server.sh), since it kills it.
#include "tests/listen/ListenFixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// Runs the script with args; its standard output, or nothing when it fails.
std::optional<QString> soundServer(const QStringList &args)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(KEYQUILL_SOUND_SERVER_SCRIPT), args);
    if (!script.waitForFinished(30000) || script.exitStatus() != QProcess::NormalExit
        || script.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(script.readAllStandardOutput());
}

}  // namespace

class ListenServerLossTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporarySettings> m_settings;
    QString m_serverDir;

private slots:
    void initTestCase()
    {
        // Before anything asks for sound: the output reads PULSE_SERVER once.
        const QString exports = soundServer({QStringLiteral("start")}).value_or(QString());
        const auto dir = QRegularExpression(QStringLiteral("KEYQUILL_SOUND_SERVER_DIR='([^']+)'")).match(exports);
        const auto server = QRegularExpression(QStringLiteral("PULSE_SERVER='([^']+)'")).match(exports);
        QVERIFY2(dir.hasMatch() && server.hasMatch(), "the private sound server starts");
        m_serverDir = dir.captured(1);
        qputenv("PULSE_SERVER", server.captured(1).toLocal8Bit());
        m_settings = std::make_unique<TemporarySettings>();
    }

    void cleanupTestCase()
    {
        if (!m_serverDir.isEmpty())
            soundServer({QStringLiteral("stop"), m_serverDir});
    }

    // A server that stops answering (SIGSTOP) holds every call of the output
    // for as long as it is stopped. The dialog must not wait for it: Play
    // returns at once, says in time that the device does not answer while
    // the server is still stopped, and plays again once it answers.
    void serverStalledDoesNotFreezeTheDialog()
    {
        const QString pidFile = m_serverDir + QStringLiteral("/pulse/pid");
        QFile file(pidFile);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(pidFile));
        const pid_t server = file.readAll().trimmed().toInt();
        QVERIFY(server > 0);

        ListenFixture d;
        QVERIFY(d.ready());
        d.PlayPause->click();
        QTRY_VERIFY(d.Progress->value() > 200);
        d.Stop->click();

        QCOMPARE(::kill(server, SIGSTOP), 0);
        // Should the dialog wait for the server after all, this lets the
        // server go on later, so that the test fails instead of hanging.
        std::atomic<bool> released{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 600 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            released = true;
            ::kill(server, SIGCONT);
        });
        const auto resume = qScopeGuard([&] {
            released = true;
            watchdog.join();
        });

        d.PlayPause->click();
        QTRY_VERIFY_WITH_TIMEOUT(d.Message->text().contains(QStringLiteral("не отвечает")), 20000);
        QVERIFY2(!released, "the dialog waited for the stopped server");
        QCOMPARE(d.PlayPause->text(), QStringLiteral("&Воспроизвести"));
        QVERIFY(!d.PlayPause->isEnabled());
        QVERIFY(d.SaveSound->isEnabled());

        released = true;
        QCOMPARE(::kill(server, SIGCONT), 0);
        QTRY_VERIFY_WITH_TIMEOUT(d.PlayPause->isEnabled(), 30000);
        d.PlayPause->click();
        QTRY_VERIFY_WITH_TIMEOUT(d.Progress->value() > 200, 20000);
        d.dialog->reject();
    }

    void serverGoneWhilePlaying()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        QVERIFY(d.PlayPause->isEnabled());
        d.PlayPause->click();
        QTRY_VERIFY(d.Progress->value() > 200);

        QVERIFY(soundServer({QStringLiteral("stop"), m_serverDir}));
        m_serverDir.clear();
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
