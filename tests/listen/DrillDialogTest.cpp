// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The character drill's dialog. Without --sound: offscreen, with a sound
// server that is not there, the drill driven by keys alone on a clock of the
// test's own. With --sound: through the null sink of the private PulseAudio
// server, a key pressed a known time after the character was heard at the
// sink, the player started anew while it plays, as the drill does, and how
// long a block handed to the output takes to be played there.
#include "practice/DrillDialog.h"

#include "core/Cp1251.h"
#include "playback/MorsePlayer.h"
#include "playback/MorseSource.h"
#include "tests/listen/SoundCheck.h"
#include "tests/ui/Accessibility.h"
#include "widgets/Ansi.h"

#include <QApplication>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

using std::chrono::milliseconds;

std::string cp(const char *utf8)
{
    return keyquill::Utf8ToCp1251(utf8).value();
}

// A clock that moves only when told.
struct FakeClock
{
    keyquill::DrillTime now{};
    keyquill::DrillClock clock()
    {
        return [this] { return now; };
    }
};

keyquill::SeedSource fixedSeed(std::uint32_t seed)
{
    return [seed] { return seed; };
}

struct Given
{
    keyquill::DrillAnswer answer;
    char pressed;
};

// The dialog with its controls found by name, and every answer it reports.
struct DrillFixture
{
    DrillFixture(std::string_view chars, keyquill::DrillClock clock = std::chrono::steady_clock::now,
                 const keyquill::MorseSettings &settings = {})
        : dialog(chars, settings, nullptr, std::move(clock), fixedSeed(3))
    {
        dialog.SetAnswerHook([this](const keyquill::DrillAnswer &a, char pressed) { given.push_back({a, pressed}); });
        Answer = dialog.findChild<QLabel *>(QStringLiteral("Answer"));
        Result = dialog.findChild<QLabel *>(QStringLiteral("Result"));
        Message = dialog.findChild<QLabel *>(QStringLiteral("Message"));
        Start = dialog.findChild<QPushButton *>(QStringLiteral("Start"));
        Goal = dialog.findChild<QSpinBox *>(QStringLiteral("Goal"));
        Figures = dialog.findChild<QTableWidget *>(QStringLiteral("Figures"));
        Chart = dialog.findChild<QWidget *>(QStringLiteral("Chart"));
        dialog.show();
        dialog.activateWindow();
    }

    bool ready()
    {
        return Answer && Result && Message && Start && Goal && Figures && Chart
               && QTest::qWaitForWindowExposed(&dialog);
    }

    // A key as the learner types it, in whichever layout gives it, to
    // whatever has the focus. Qt's key code of a printable key is its
    // capital's code point.
    void type(const QString &key)
    {
        QWidget *focus = QApplication::focusWidget();
        QTest::sendKeyEvent(QTest::Click, focus ? focus : &dialog, Qt::Key(key[0].toUpper().unicode()), key,
                            Qt::NoModifier);
    }

    QString cell(int row, int column) const
    {
        const QTableWidgetItem *item = Figures->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }

    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 0; c < Figures->columnCount(); ++c)
            cells << cell(r, c);
        return cells;
    }

    QString told() const
    {
        return QAccessible::queryAccessibleInterface(Answer)->text(QAccessible::Description);
    }

    DrillDialog dialog;
    std::vector<Given> given;
    QLabel *Answer = nullptr;
    QLabel *Result = nullptr;
    QLabel *Message = nullptr;
    QPushButton *Start = nullptr;
    QSpinBox *Goal = nullptr;
    QTableWidget *Figures = nullptr;
    QWidget *Chart = nullptr;
};

const QString kWaiting = QStringLiteral("…");

// The chart's colours: the goal line, and bars within the goal and past it.
bool goalColour(QRgb p)
{
    return qRed(p) > 150 && qGreen(p) < 60 && qBlue(p) < 60;
}
const QRgb kQuickBar = qRgb(50, 140, 60);
const QRgb kSlowBar = qRgb(230, 140, 0);

// The row of the goal line: most of the chart's width in its colour.
int goalLine(const QImage &chart)
{
    for (int y = 0; y < chart.height(); ++y) {
        int red = 0;
        for (int x = 0; x < chart.width(); ++x)
            red += goalColour(chart.pixel(x, y)) ? 1 : 0;
        if (red > chart.width() / 2)
            return y;
    }
    return -1;
}

// The highest row where a bar of that colour shows; -1 when none does.
int barTop(const QImage &chart, QRgb colour)
{
    for (int y = 0; y < chart.height(); ++y)
        for (int x = 0; x < chart.width(); ++x)
            if (chart.pixel(x, y) == colour)
                return y;
    return -1;
}

}  // namespace

class DrillDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(MorsePlayer::OutputDevice().isNull()); }

    // By keyboard alone: the answer field has the focus, Space or Enter
    // starts, every control has a name, and Escape closes.
    void keyboardAndNames()
    {
        DrillFixture d("kkm#");
        QVERIFY(d.ready());
        QTRY_COMPARE(QApplication::focusWidget(), d.Answer);
        QCOMPARE(unnamedControls(&d.dialog), QStringList());
        QVERIFY(d.Message->isVisible());

        // Case folded, repeats and characters without a code left out.
        QCOMPARE(d.Figures->rowCount(), 2);
        QCOMPARE(d.row(0), QStringList({"K", "0", "0", "—", "—"}));
        QCOMPARE(d.row(1), QStringList({"M", "0", "0", "—", "—"}));

        // 0 and О are two different shapes where the character is shown.
        const auto glyph = [&](const QString &c) {
            QImage image(QFontMetrics(d.Answer->font()).boundingRect(QStringLiteral("W0О")).size() * 2,
                         QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(d.Answer->font());
            painter.drawText(image.rect(), Qt::AlignCenter, c);
            return image;
        };
        QVERIFY(glyph(QStringLiteral("0")) != glyph(QStringLiteral("О")));

        // A character before the start answers nothing and says how to start.
        d.type(QStringLiteral("k"));
        QVERIFY(d.given.empty());
        QVERIFY2(d.told().contains(QStringLiteral("Пробел или Enter")), qPrintable(d.told()));

        for (int key : {Qt::Key_Return, Qt::Key_Space}) {
            QTest::keyClick(d.Answer, Qt::Key(key));
            QVERIFY(d.dialog.Running());
            QCOMPARE(d.Start->text(), QStringLiteral("&Остановить"));
            // Enter or Space again must not stop a drill under way.
            QTest::keyClick(d.Answer, Qt::Key(key));
            QVERIFY(d.dialog.Running());
            d.Start->click();
            QVERIFY(!d.dialog.Running());
            QCOMPARE(d.Start->text(), QStringLiteral("&Начать"));
        }
        QTest::keyClick(d.Answer, Qt::Key_Space);
        QTest::keyClick(d.Answer, Qt::Key_Escape);
        QVERIFY(!d.dialog.isVisible());
        QVERIFY(!d.dialog.Running());

        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, DrillDialog("#%", {}));
    }

    // Right keys in either layout, a slow one, a wrong one that shows and
    // replays the right character, and the figures after each.
    void rightAndWrongKeys()
    {
        FakeClock clock;
        DrillFixture d(cp("О"), clock.clock());
        QVERIFY(d.ready());
        QTest::keyClick(d.Answer, Qt::Key_Space);

        struct Step
        {
            QString key;
            int afterMs;  // from the end of the sound, which here is its failure
            bool right;
            QString result;
            QStringList figures;
        };
        const Step steps[] = {
            {QStringLiteral("о"), 300, true, QStringLiteral("Верно: О, 0,30 с."),
             {"О", "1", "1", "100,0", "0,30 с"}},
            // The Latin letter of the same code.
            {QStringLiteral("O"), 800, true, QStringLiteral("Верно: О, 0,80 с — медленнее цели."),
             {"О", "2", "2", "100,0", "0,55 с"}},
            {QStringLiteral("0"), 200, false,
             QStringLiteral("Неверно: нажато 0, звучал знак О. Он звучит ещё раз."),
             {"О", "3", "2", "66,6", "0,55 с"}},
        };
        for (const Step &s : steps) {
            QTRY_COMPARE(d.Answer->text(), kWaiting);
            QCOMPARE(d.Message->text(), QStringLiteral("Нет звукового устройства: воспроизвести звук нельзя."));
            clock.now += milliseconds(s.afterMs);
            const std::size_t before = d.given.size();
            d.type(s.key);
            QCOMPARE(d.given.size(), before + 1);
            const Given &g = d.given.back();
            QCOMPARE(g.answer.Right, s.right);
            QCOMPARE(g.answer.Sent, cp("О")[0]);
            QCOMPARE(g.pressed, ToAnsi(s.key).value()[0]);
            QCOMPARE(g.answer.Reaction, keyquill::DrillDuration(milliseconds(s.afterMs)));
            QCOMPARE(d.Result->text(), s.result);
            QCOMPARE(d.told(), s.result);
            QCOMPARE(d.Answer->text(), QStringLiteral("О"));
            QCOMPARE(d.row(0), s.figures);
            // Until the next character, keys count for nothing.
            d.type(QStringLiteral("о"));
            QCOMPARE(d.given.size(), before + 1);
            QCOMPARE(d.Answer->text(), QStringLiteral("О"));
        }
        // After the replay, the drill goes on.
        QTRY_COMPARE(d.Answer->text(), kWaiting);
        QCOMPARE(d.dialog.Figures()[0].Attempts, 3);
    }

    // A key the code page lacks cannot be any character that sounds: a
    // wrong answer, reported and shown as pressed.
    void aKeyTheCodePageLacksIsWrong()
    {
        FakeClock clock;
        DrillFixture d(cp("О"), clock.clock());
        QVERIFY(d.ready());
        QTest::keyClick(d.Answer, Qt::Key_Space);
        QTRY_COMPARE(d.Answer->text(), kWaiting);
        d.type(QStringLiteral("ö"));
        QCOMPARE(d.given.size(), std::size_t(1));
        QVERIFY(!d.given.back().answer.Right);
        QCOMPARE(d.given.back().pressed, '\x98');
        QCOMPARE(d.Result->text(), QStringLiteral("Неверно: нажато ö, звучал знак О. Он звучит ещё раз."));
        QCOMPARE(d.dialog.Figures()[0].Attempts, 1);
    }

    // Answers kept from before fill the figures; the goal the learner sets
    // moves the chart's line, decides which bars are past it, and weighs
    // the answers from then on.
    void earlierAnswersAndTheGoal()
    {
        FakeClock clock;
        DrillFixture d("KM", clock.clock());
        QVERIFY(d.ready());
        const auto answer = [](char c, bool right, int ms) {
            return keyquill::DrillAnswer{right, c, milliseconds(ms)};
        };
        d.dialog.RestoreAnswers({answer('K', true, 300), answer('Z', true, 100), answer('K', true, 500),
                                 answer('M', false, 0), answer('M', true, 900)});
        QCOMPARE(d.row(0), QStringList({"K", "2", "2", "100,0", "0,40 с"}));
        QCOMPARE(d.row(1), QStringList({"M", "2", "1", "50,0", "0,90 с"}));
        QVERIFY(d.given.empty());  // restored, not answered

        const auto chartSays = [&] { return d.Chart->accessibleDescription(); };
        QCOMPARE(chartSays(), QStringLiteral("Цель: 0,50 с. Медленнее цели: M 0,90 с."));
        QCOMPARE(d.Goal->value(), 500);
        QImage chart = d.Chart->grab().toImage();
        const int line500 = goalLine(chart);
        QVERIFY(line500 > 0);
        QVERIFY2(barTop(chart, kSlowBar) >= 0 && barTop(chart, kSlowBar) < line500, "M reaches past the line");
        QVERIFY2(barTop(chart, kQuickBar) > line500, "K stays under it");

        d.Goal->setFocus();
        d.Goal->selectAll();
        QTest::keyClicks(d.Goal, QStringLiteral("1000"));
        QCOMPARE(d.dialog.Goal(), milliseconds(1000));
        QCOMPARE(chartSays(), QStringLiteral("Цель: 1,00 с. Все знаки в пределах цели."));
        chart = d.Chart->grab().toImage();
        const int line1000 = goalLine(chart);
        QVERIFY2(line1000 > 0 && line1000 < line500, qPrintable(QStringLiteral("%1, %2").arg(line1000).arg(line500)));
        QCOMPARE(barTop(chart, kSlowBar), -1);
        QVERIFY(barTop(chart, kQuickBar) > line1000);

        // 0.7 s is quick under the new goal: the weight falls.
        const std::vector<keyquill::DrillFigures> before = d.dialog.Figures();
        d.Answer->setFocus();
        QTest::keyClick(d.Answer, Qt::Key_Space);
        QTRY_COMPARE(d.Answer->text(), kWaiting);
        clock.now += milliseconds(700);
        d.type(QStringLiteral("k"));
        QCOMPARE(d.given.size(), std::size_t(1));
        const char sent = d.given[0].answer.Sent;
        const auto weight = [&](const std::vector<keyquill::DrillFigures> &figures) {
            for (const keyquill::DrillFigures &f : figures)
                if (f.Char == sent)
                    return f.Weight;
            return -1.0;
        };
        QCOMPARE(d.given[0].answer.Right, sent == 'K');
        QCOMPARE(weight(d.dialog.Figures()), weight(before) * (sent == 'K' ? 0.9 : 1.5));

        d.dialog.SetGoal(milliseconds(20));
        QCOMPARE(d.dialog.Goal(), milliseconds(100));
    }
};

namespace {

// The streams playing into the server now.
int playingStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                          QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return -1;
    return int(pactl.readAllStandardOutput().count('\n'));
}

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The sound as the player feeds it, noting when the output took the block
// that holds a given sample.
class HandedSource : public MorseSource
{
public:
    HandedSource(std::string_view text, const keyquill::MorseSettings &settings, std::int64_t watched)
        : MorseSource(text, settings, keyquill::MorseSigns::Extended), m_watched(watched)
    {
    }
    std::int64_t HandedNs() const { return m_handedNs; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 read = MorseSource::readData(data, maxSize);
        if (m_handedNs < 0 && Position() > m_watched)
            m_handedNs = nowNs();
        return read;
    }

private:
    std::int64_t m_watched;
    std::int64_t m_handedNs = -1;
};

}  // namespace

class DrillSoundTest : public QObject
{
    Q_OBJECT

    keyquill::MorseSettings m_settings;

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"),
                 "needs the private sound server: run scripts/test.sh, or first "
                 "eval \"$(scripts/sound-server.sh start)\"");
        QCOMPARE(playingStreams(), 0);
        m_settings.Wpm = 20;
        m_settings.EffectiveWpm = 20;
        m_settings.ToneHz = 700;
    }

    void cleanup() { QTRY_COMPARE(playingStreams(), 0); }

    // K sounds; the key comes 400 ms after the recording of the sink got
    // the end of its last element, and the reaction must count from when the
    // sink played that sample. The null sink hands each block to its monitor
    // as it renders it, up to its latency before its clock plays it, and the
    // recording takes a few milliseconds more to arrive: so the sink plays
    // the sample from a little before the recording has it (parec's 10 ms
    // blocks) to a little after (the sink's latency, 5 to 15 ms here; 40
    // allowed). Timing from the block handed to the output would put it
    // some 50 ms before the recording, as blockHandedOverIsPlayedLater shows.
    void reactionCountsFromTheSamplePlayed()
    {
        DrillFixture d("K", std::chrono::steady_clock::now, m_settings);
        QVERIFY(d.ready());
        QVERIFY(d.Message->isHidden());
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        QTest::keyClick(d.Answer, Qt::Key_Space);
        const std::int64_t lastOff = WaitForTones(recorder, m_settings.ToneHz, 3);
        QVERIFY2(lastOff > 0, "K was not heard");
        const double heardMs = recorder.ArrivedMs(lastOff);
        QVERIFY(heardMs > 0);
        constexpr int kAfterMs = 400;
        while (double(nowNs()) / 1e6 < heardMs + kAfterMs)
            QTest::qWait(1);
        const std::int64_t pressedNs = nowNs();
        d.type(QStringLiteral("k"));
        QCOMPARE(d.given.size(), std::size_t(1));
        QVERIFY(d.given[0].answer.Right);

        const double reactionMs = std::chrono::duration<double, std::milli>(d.given[0].answer.Reaction).count();
        const double pressedAfterHeardMs = double(pressedNs) / 1e6 - heardMs;
        // When the drill takes the end to have been played, after the
        // recording got it.
        const double endAfterHeardMs = pressedAfterHeardMs - reactionMs;
        qInfo("drill: key %.1f ms after the recording got the end of K, reaction %.1f ms: the drill "
              "has the end played %.1f ms after the recording got it",
              pressedAfterHeardMs, reactionMs, endAfterHeardMs);
        QVERIFY2(endAfterHeardMs > -15 && endAfterHeardMs < 40, qPrintable(QString::number(endAfterHeardMs)));

        // The next K, a wrong key once it is heard, and K sounds again
        // before the drill goes on.
        QVERIFY(WaitForTones(recorder, m_settings.ToneHz, 6) > 0);
        d.type(QStringLiteral("m"));
        QCOMPARE(d.given.size(), std::size_t(2));
        QVERIFY(!d.given[1].answer.Right);
        QVERIFY(WaitForTones(recorder, m_settings.ToneHz, 9) > 0);
        QCOMPARE(d.Answer->text(), QStringLiteral("K"));  // the replay, not the next
        QTRY_COMPARE_WITH_TIMEOUT(d.Answer->text(), kWaiting, 5000);
        recorder.stop();
        d.dialog.close();
    }

    // The drill starts the player anew on every answer, often while the
    // last character's silence still plays: each start must play its own
    // sound whole, whatever the output's thread was doing with the last.
    void restartsWhilePlaying()
    {
        MorsePlayer player;
        int ended = 0;
        QStringList failures;
        QObject::connect(&player, &MorsePlayer::ended, [&] { ++ended; });
        QObject::connect(&player, &MorsePlayer::failed, [&](const QString &m) { failures << m; });
        keyquill::MorseSettings settings = m_settings;
        settings.LeadInMs = DrillDialog::kLeadInMs;
        for (int i = 0; i < 40; ++i) {
            player.Play("E", settings);
            // Within the sound, from its start to its tail.
            QTest::qWait(5 + (i * 37) % 300);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 5000);
        QCOMPARE(failures, QStringList());
        QCOMPARE(player.state(), MorsePlayer::State::Stopped);
    }

    // How long the output takes to play a block it was handed: the same
    // sound through an output set up as the player's, its end handed over,
    // passed by the sink's position (as the player reads it), and recorded.
    void blockHandedOverIsPlayedLater()
    {
        keyquill::MorseSettings settings = m_settings;
        settings.LeadInMs = DrillDialog::kLeadInMs;
        const keyquill::MorseRenderer renderer("K", settings);
        const std::int64_t end = renderer.Elements().back().Off;
        HandedSource source("K", settings, end);
        source.open(QIODevice::ReadOnly | QIODevice::Unbuffered);

        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        QAudioFormat format;
        format.setSampleRate(settings.SampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        QAudioSink sink(MorsePlayer::OutputDevice(), format);
        // As much as the player's output holds.
        sink.setBufferSize(format.bytesForDuration(200'000));
        const std::int64_t startedNs = nowNs();
        sink.start(&source);
        // Nothing heavy meanwhile: the output reads on this thread.
        double playedMs = -1;
        QElapsedTimer waited;
        waited.start();
        while (playedMs < 0 && waited.elapsed() < 5000) {
            QTest::qWait(1);
            const std::int64_t position = sink.processedUSecs() * settings.SampleRate / 1000000;
            const double atMs = double(nowNs()) / 1e6;
            if (position > end)
                playedMs = atMs - double(position - end) * 1000.0 / settings.SampleRate;
        }
        QTest::qWait(300);
        sink.stop();
        const std::vector<ToneSpan> spans = ToneSpans(recorder.stop(), settings.ToneHz);
        QCOMPARE(spans.size(), std::size_t(3));
        QVERIFY(playedMs > 0);
        QVERIFY(source.HandedNs() > 0);
        const double heardMs = recorder.ArrivedMs(spans.back().Off);
        const double handedMs = double(source.HandedNs()) / 1e6;
        const double fromStartMs = double(startedNs) / 1e6 + double(end) * 1000.0 / settings.SampleRate;
        qInfo("sink offset: the end of K handed to the output, then played at the sink %.1f ms "
              "later (recorded %.1f ms later); a timer from the start would be %.1f ms early",
              playedMs - handedMs, heardMs - handedMs, playedMs - fromStartMs);
        QVERIFY2(playedMs > handedMs, "played before it was handed over");
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    if (arguments.removeAll(QStringLiteral("--sound")) > 0) {
        DrillSoundTest test;
        return QTest::qExec(&test, arguments);
    }
    DrillDialogTest test;
    return QTest::qExec(&test, arguments);
}

#include "DrillDialogTest.moc"
