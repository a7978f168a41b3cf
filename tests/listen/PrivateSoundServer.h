// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A PulseAudio server of a test's own (scripts/sound-server.sh), for tests
// that stop or kill it; PULSE_SERVER points at it before anything asks for
// sound, since the output reads it once.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

class PrivateSoundServer
{
public:
    // Starts it; Started() says whether it did.
    PrivateSoundServer()
    {
        const QString exports = run({QStringLiteral("start")}).value_or(QString());
        const auto dir = QRegularExpression(QStringLiteral("KEYQUILL_SOUND_SERVER_DIR='([^']+)'")).match(exports);
        const auto server = QRegularExpression(QStringLiteral("PULSE_SERVER='([^']+)'")).match(exports);
        if (!dir.hasMatch() || !server.hasMatch())
            return;
        m_dir = dir.captured(1);
        qputenv("PULSE_SERVER", server.captured(1).toLocal8Bit());
    }
    ~PrivateSoundServer() { Stop(); }

    bool Started() const { return !m_dir.isEmpty(); }
    const QString &Folder() const { return m_dir; }

    // The server's process, or 0.
    pid_t Pid() const
    {
        QFile file(m_dir + QStringLiteral("/pulse/pid"));
        if (m_dir.isEmpty() || !file.open(QIODevice::ReadOnly))
            return 0;
        return file.readAll().trimmed().toInt();
    }

    // Ends it for good.
    bool Stop()
    {
        if (m_dir.isEmpty())
            return true;
        const bool stopped = run({QStringLiteral("stop"), m_dir}).has_value();
        m_dir.clear();
        return stopped;
    }

private:
    // Runs the script with args; its standard output, or nothing when it fails.
    static std::optional<QString> run(const QStringList &args)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral(KEYQUILL_SOUND_SERVER_SCRIPT), args);
        if (!script.waitForFinished(30000) || script.exitStatus() != QProcess::NormalExit
            || script.exitCode() != 0)
            return std::nullopt;
        return QString::fromLocal8Bit(script.readAllStandardOutput());
    }

    QString m_dir;
};

// Whether a thread of this process has the name the player gives its
// output's thread (cut, as the system keeps 15 bytes of it).
inline bool playbackThreadRuns()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Keyquill playba"))
            return true;
    }
    return false;
}

// Holds the server stopped (SIGSTOP) while it lives, as a server that no
// longer answers. Should the code under test wait for it after all, a
// watchdog lets it go on after a minute, so that the test fails instead of
// hanging; Released() tells.
class StoppedServer
{
public:
    explicit StoppedServer(pid_t server) : m_server(server)
    {
        m_stopped = ::kill(server, SIGSTOP) == 0;
        m_watchdog = std::thread([this] {
            for (int i = 0; i < 600 && !m_released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            m_released = true;
            ::kill(m_server, SIGCONT);
        });
    }
    ~StoppedServer()
    {
        m_released = true;
        m_watchdog.join();
    }
    StoppedServer(const StoppedServer &) = delete;
    StoppedServer &operator=(const StoppedServer &) = delete;

    bool Stopped() const { return m_stopped; }
    bool Released() const { return m_released; }

private:
    pid_t m_server;
    bool m_stopped = false;
    std::atomic<bool> m_released{false};
    std::thread m_watchdog;
};
