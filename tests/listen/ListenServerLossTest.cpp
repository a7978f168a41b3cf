// A sound server that goes away while the dialog plays: the playback stops
// with a message, and nothing crashes or hangs. The test runs a PulseAudio
// server of its own (scripts/sound-server.sh), since it kills it.
#include "tests/listen/ListenFixture.h"

#include <QProcess>
#include <QRegularExpression>

#include <optional>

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

    void serverGoneWhilePlaying()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        QVERIFY(d.PlayPause->isEnabled());
        d.PlayPause->click();
        QTRY_VERIFY(d.Progress->value() > 200);

        QVERIFY(soundServer({QStringLiteral("stop"), m_serverDir}));
        m_serverDir.clear();
        QTRY_COMPARE_WITH_TIMEOUT(d.PlayPause->text(), QStringLiteral("Воспроизвести"), 10000);
        QVERIFY(!d.Stop->isEnabled());
        QCOMPARE(d.Progress->value(), 0);
        QVERIFY(d.Message->isVisible());
        QVERIFY2(d.Message->text().startsWith(QStringLiteral("Воспроизведение прервано")),
                 qPrintable(d.Message->text()));
        // The dialog goes on: another start only says that there is no sound.
        if (d.PlayPause->isEnabled()) {
            d.PlayPause->click();
            QTRY_COMPARE_WITH_TIMEOUT(d.PlayPause->text(), QStringLiteral("Воспроизвести"), 10000);
            QCOMPARE(d.Message->text(), QStringLiteral("Не удалось начать воспроизведение: звуковое "
                                                       "устройство недоступно."));
        }
        QVERIFY(d.SaveSound->isEnabled());
        d.dialog->reject();
    }
};

QTEST_MAIN(ListenServerLossTest)
#include "ListenServerLossTest.moc"
