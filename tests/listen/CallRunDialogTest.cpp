// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The callsign run's dialog. Without --sound: offscreen, with a sound
// server that is not there, driven by keys alone on a clock of the test's
// own, its state read off the window as a learner (or a screen reader)
// reads it, and the best runs kept in a real history file. With --sound:
// through the null sink of the private PulseAudio server, Enter pressed a
// known time after the call was heard at the sink.
#include "practice/CallRunDialog.h"

#include "core/Cp1251.h"
#include "core/LiveBand.h"
#include "history/HistoryStore.h"
#include "playback/MorsePlayer.h"
#include "tests/listen/SoundCheck.h"
#include "tests/ui/Accessibility.h"
#include "tests/ui/ModalAnswer.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

using std::chrono::milliseconds;

// A clock that moves only when told.
struct FakeClock
{
    keyquill::RunTime now{};
    keyquill::RunClock clock()
    {
        return [this] { return now; };
    }
};

keyquill::MorseSettings at(int wpm)
{
    keyquill::MorseSettings s;
    s.Wpm = wpm;
    s.EffectiveWpm = wpm;
    return s;
}

struct RunFixture
{
    RunFixture(std::vector<std::string> calls, std::shared_ptr<HistoryStore> history = nullptr,
               keyquill::RunClock clock = std::chrono::steady_clock::now, int wpm = 20,
               const keyquill::BandSettings &band = {})
        : dialog(std::move(calls), at(wpm), band, std::move(history), 1, nullptr, std::move(clock))
    {
        Status = dialog.findChild<QLabel *>(QStringLiteral("Status"));
        Answer = dialog.findChild<QLineEdit *>(QStringLiteral("Answer"));
        Start = dialog.findChild<QPushButton *>(QStringLiteral("Start"));
        Replay = dialog.findChild<QPushButton *>(QStringLiteral("Replay"));
        Result = dialog.findChild<QLabel *>(QStringLiteral("Result"));
        Summary = dialog.findChild<QPlainTextEdit *>(QStringLiteral("Summary"));
        dialog.show();
        dialog.activateWindow();
    }

    bool ready()
    {
        return Status && Answer && Start && Replay && Result && Summary && QTest::qWaitForWindowExposed(&dialog);
    }

    // What a screen reader hears on the answer field.
    QString told() const
    {
        return QAccessible::queryAccessibleInterface(Answer)->text(QAccessible::Description);
    }

    // Waits for the call number to sound, then types text and Enter.
    bool enter(int number, const QString &text)
    {
        if (!QTest::qWaitFor([&] { return dialog.Waiting(); })
            || !Status->text().startsWith(QStringLiteral("Позывной %1 ").arg(number)))
            return false;
        QTest::keyClicks(Answer, text);
        QTest::keyClick(Answer, Qt::Key_Return);
        return true;
    }

    CallRunDialog dialog;
    QLabel *Status = nullptr;
    QLineEdit *Answer = nullptr;
    QPushButton *Start = nullptr;
    QPushButton *Replay = nullptr;
    QLabel *Result = nullptr;
    QPlainTextEdit *Summary = nullptr;
};


// Types km while KM sounds and presses Enter 400 ms after the recording got
// its last element: when the recording got it and when the key went, both
// on the steady clock; nothing when KM was not heard.
struct KmAnswer
{
    double HeardMs = 0;
    double PressedMs = 0;
};
std::optional<KmAnswer> answerKm(RunFixture &d, const MonitorRecorder &recorder, int toneHz, double loudest = 0)
{
    QTest::keyClicks(d.Answer, QStringLiteral("km"));
    const std::int64_t off = WaitForTones(recorder, toneHz, 5, loudest);
    if (off <= 0)
        return std::nullopt;
    const double heardMs = recorder.ArrivedMs(off);
    const auto nowMs = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    while (nowMs() < heardMs + 400)
        QTest::qWait(1);
    const double pressedMs = nowMs();
    QTest::keyClick(d.Answer, Qt::Key_Return);
    return KmAnswer{heardMs, pressedMs};
}

// Whether the run timed KM's answer from the samples played: the end it has
// within a few ms of when the recording got it, and the call as long as
// rendered. Empty when so; otherwise what is off.
QString kmTimingProblem(const keyquill::RunAnswer &answer, const KmAnswer &pressed,
                        const keyquill::MorseSettings &sent, const char *what)
{
    const auto ms = [](keyquill::RunDuration t) { return std::chrono::duration<double, std::milli>(t).count(); };
    const double endAfterHeardMs = pressed.PressedMs - pressed.HeardMs - ms(answer.Reaction);
    const keyquill::MorseRenderer km("KM", sent, keyquill::MorseSigns::Extended);
    const double callMs = double(km.Elements().back().Off - km.Elements().front().On) * 1000.0 / sent.SampleRate;
    const double timedMs = ms(answer.SinceStart) - ms(answer.Reaction);
    qInfo("%s: Enter %.1f ms after the recording got the end of KM; the run has the end played %.1f ms after "
          "the recording got it, and %.1f ms after the start (rendered: %.1f ms)",
          what, pressed.PressedMs - pressed.HeardMs, endAfterHeardMs, timedMs, callMs);
    if (!(endAfterHeardMs > -15 && endAfterHeardMs < 40))
        return QStringLiteral("end played %1 ms after it was heard").arg(endAfterHeardMs);
    if (std::abs(timedMs - callMs) >= 15)
        return QStringLiteral("call timed %1 ms, rendered %2 ms").arg(timedMs).arg(callMs);
    return {};
}
}  // namespace

class CallRunDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(MorsePlayer::OutputDevice().isNull()); }

    // A whole run by keyboard: Enter starts, a right call raises the speed
    // and scores speed × length, a replay (F5) halves it and is allowed
    // once, a wrong call scores nothing and lowers the speed, and the end
    // lists the misses beside the right answers, all in what the screen
    // reader is told. The answer is timed from the end of its sound, which
    // here is the sound's failure.
    void wholeRunByKeyboard()
    {
        FakeClock clock;
        RunFixture d({"K1ABC", keyquill::Utf8ToCp1251("UA3ЩЖ").value(), "DL2AA/P"}, nullptr, clock.clock());
        QVERIFY(d.ready());
        QCOMPARE(unnamedControls(&d.dialog), QStringList());
        QTRY_COMPARE(QApplication::focusWidget(), d.Answer);
        QCOMPARE(d.Status->text(), QStringLiteral("Позывной 1 из 3 · 20 WPM · счёт 0"));

        QTest::keyClick(d.Answer, Qt::Key_Return);
        QVERIFY(d.dialog.Running());
        QVERIFY(!d.Start->isEnabled());
        QTRY_VERIFY(d.Replay->isEnabled());
        clock.now += milliseconds(700);
        // Case and layout do not matter.
        QVERIFY(d.enter(1, QStringLiteral("k1abc")));
        QCOMPARE(d.Result->text(), QStringLiteral("Верно: K1ABC — 100 очков (20 WPM). Дальше 22 WPM."));
        QVERIFY2(d.told().startsWith(d.Result->text()), qPrintable(d.told()));
        QCOMPARE(d.Status->text(), QStringLiteral("Позывной 2 из 3 · 22 WPM · счёт 100"));
        QCOMPARE(d.dialog.Run().Result().Answers[0].Reaction, keyquill::RunDuration(milliseconds(700)));

        // The second call: an empty Enter is not an answer, F5 replays once.
        QTRY_VERIFY(d.Replay->isEnabled());
        QTest::keyClick(d.Answer, Qt::Key_Return);
        QVERIFY2(d.Result->text().startsWith(QStringLiteral("Поле пусто")), qPrintable(d.Result->text()));
        QCOMPARE(d.dialog.Run().Number(), 2);
        QTest::keyClick(d.Answer, Qt::Key_F5);
        QVERIFY(d.dialog.Run().Replayed());
        QVERIFY(!d.Replay->isEnabled());
        QVERIFY(!d.dialog.Replay());
        QVERIFY2(d.told().startsWith(QStringLiteral("Повтор уже был")), qPrintable(d.told()));
        // Latin letters of the same codes as Щ and Ж.
        QVERIFY(d.enter(2, QStringLiteral("ua3qv")));
        QCOMPARE(d.Result->text(), QStringLiteral("Верно: UA3ЩЖ — 55 очков (22 WPM, после повтора). Дальше 24 WPM."));

        QVERIFY(d.enter(3, QStringLiteral("DL2AA")));
        QCOMPARE(d.Result->text(), QStringLiteral("Неверно: принято DL2AA, звучал DL2AA/P — 0 очков."));
        QTRY_VERIFY(d.Summary->isVisible());
        QCOMPARE(QApplication::focusWidget(), d.Summary);
        // The verdict once, where the learner reads; the details below it.
        QCOMPARE(d.Status->text(), QStringLiteral("3 позывных · счёт 155"));
        QCOMPARE(d.Result->text(), QStringLiteral("Прогон окончен. Счёт: 155 очков. Лучшая скорость: 22 WPM. Верно 2 из 3."));
        const QString summary = d.Summary->toPlainText();
        QCOMPARE(summary, QStringLiteral("Пропущены:\nDL2AA/P — принято DL2AA"));
        QCOMPARE(d.Summary->accessibleDescription(), d.Result->text());
        QVERIFY(!d.Answer->isEnabled());
        QVERIFY(!d.dialog.Running());
        QTest::keyClick(d.Summary, Qt::Key_Escape);
        QVERIFY(!d.dialog.isVisible());

        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CallRunDialog({}, at(20), {}, nullptr, 1));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CallRunDialog({"K1ABC"}, at(500), {}, nullptr, 1));
    }

    // A character the code page lacks cannot be in any call: the answer is
    // a wrong call, scored and listed as typed, the character shown as «�»,
    // never taken for the question mark of a call not made out.
    void aCharacterTheCodePageLacksIsAWrongCall()
    {
        RunFixture d({"K1ABC", "W1AW"});
        QVERIFY(d.ready());
        QTest::keyClick(d.Answer, Qt::Key_Return);
        QVERIFY(d.enter(1, QStringLiteral("K1ÅBC")));
        QCOMPARE(d.Result->text(),
                 QStringLiteral("Неверно: принято K1") + QChar(0xFFFD) + QStringLiteral("BC, звучал K1ABC — 0 очков. Дальше 18 WPM."));
        QVERIFY(d.enter(2, QStringLiteral("W1AW")));
        QTRY_VERIFY(d.Summary->isVisible());
        QCOMPARE(d.Summary->toPlainText(),
                 QStringLiteral("Пропущены:\nK1ABC — принято K1") + QChar(0xFFFD) + QStringLiteral("BC"));
    }

    // The best runs are the learner's, kept in the history file: a second
    // run sees the first among them and its own place, and a run left
    // before its end is not kept.
    void bestRunsPersist()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        {
            RunFixture d({"K1ABC", "W1AW"}, std::make_shared<HistoryStore>(path));
            QVERIFY(d.ready());
            QTest::keyClick(d.Answer, Qt::Key_Return);
            QVERIFY(d.enter(1, QStringLiteral("K1ABC")));
            QVERIFY(d.enter(2, QStringLiteral("?")));
            QTRY_VERIFY(d.Summary->isVisible());
            QVERIFY2(d.Summary->toPlainText().contains(QStringLiteral("Ваши лучшие результаты (этот — 1-й):\n"
                                                                      "1. 100 очков, 20 WPM, верно 1 из 2, ")),
                     qPrintable(d.Summary->toPlainText()));
        }
        {
            // Left at the second call.
            RunFixture d({"K1ABC", "W1AW"}, std::make_shared<HistoryStore>(path));
            QVERIFY(d.ready());
            QTest::keyClick(d.Answer, Qt::Key_Return);
            QVERIFY(d.enter(1, QStringLiteral("K1ABC")));
            QString asked;
            auto close = ModalAnswer<QMessageBox>([&](QMessageBox *box) {
                asked = box->text();
                for (QAbstractButton *b : box->buttons()) {
                    if (b->text() == QStringLiteral("Да, закрыть"))
                        b->click();
                }
            });
            d.dialog.reject();
            QVERIFY(close.answered());
            QCOMPARE(asked, QStringLiteral("Прогон не окончен: 1 позывной принят из 2. Закрыть и не сохранять его?"));
            QVERIFY(!d.dialog.isVisible());
        }
        {
            RunFixture d({"K1ABC", "W1AW"}, std::make_shared<HistoryStore>(path), std::chrono::steady_clock::now, 30);
            QVERIFY(d.ready());
            QTest::keyClick(d.Answer, Qt::Key_Return);
            QVERIFY(d.enter(1, QStringLiteral("K1ABC")));
            QVERIFY(d.enter(2, QStringLiteral("W1AW")));
            QTRY_VERIFY(d.Summary->isVisible());
            const QString summary = d.Summary->toPlainText();
            QVERIFY2(d.Result->text().contains(QStringLiteral("Лучшая скорость: 32 WPM.")), qPrintable(d.Result->text()));
            QVERIFY2(summary.contains(QStringLiteral("Ваши лучшие результаты (этот — 1-й):\n"
                                                            "1. 278 очков, 32 WPM, верно 2 из 2, "))
                         && summary.contains(QStringLiteral("\n2. 100 очков, 20 WPM, верно 1 из 2, "))
                         && !summary.contains(QStringLiteral("\n3. ")),
                     qPrintable(summary));
        }
        {
            // A run with twelve calls missed and the best runs under them:
            // every line of the end shows at the dialog's size.
            std::vector<std::string> calls;
            for (int i = 0; i < 12; ++i)
                calls.push_back("K" + std::to_string(i) + "XYZ");
            RunFixture d(calls, std::make_shared<HistoryStore>(path));
            QVERIFY(d.ready());
            const QSize opened = d.dialog.size();
            QTest::keyClick(d.Answer, Qt::Key_Return);
            for (int i = 1; i <= 12; ++i)
                QVERIFY(d.enter(i, QStringLiteral("?")));
            QTRY_VERIFY(d.Summary->isVisible());
            QApplication::processEvents();
            const QString summary = d.Summary->toPlainText();
            QCOMPARE(summary.count(QLatin1Char('\n')) + 1, 1 + 12 + 2 + 3);
            QCOMPARE(d.Summary->verticalScrollBar()->maximum(), 0);
            QCOMPARE(d.Summary->horizontalScrollBar()->maximum(), 0);
            QVERIFY(d.dialog.height() >= opened.height());
            const QString everything = d.Status->text() + d.Result->text() + summary;
            QCOMPARE(everything.count(QStringLiteral("Прогон окончен")), 1);
        }
        HistoryStore again(path);
        const std::vector<keyquill::RunRecord> best = again.BestCallRuns(1);
        QCOMPARE(best.size(), std::size_t(3));
        QCOMPARE(best[0].Score, 278);
        QCOMPARE(best[1].Score, 100);
        QCOMPARE(best[2].Score, 0);
        QVERIFY(again.BestCallRuns(2).empty());
    }

    // Under noise with no output the band cannot play: the run goes on in
    // silence as on a clean band, each call timed from its failure to
    // sound, a replay allowed once, and the learner told why there is no
    // sound.
    void runUnderNoiseGoesOnWithoutSound()
    {
        FakeClock clock;
        RunFixture d({"K1ABC", "W1AW"}, nullptr, clock.clock(), 20, keyquill::FindBandPreset("contest")->Settings);
        QVERIFY(d.ready());
        auto *message = d.dialog.findChild<QLabel *>(QStringLiteral("Message"));
        QVERIFY(message && message->isVisible());
        QVERIFY2(message->text().startsWith(QStringLiteral("Звук не воспроизводится")), qPrintable(message->text()));
        QTest::keyClick(d.Answer, Qt::Key_Return);
        QTRY_VERIFY(d.dialog.Waiting());
        clock.now += milliseconds(900);
        QVERIFY(d.enter(1, QStringLiteral("K1ABC")));
        QCOMPARE(d.dialog.Run().Result().Answers[0].Reaction, keyquill::RunDuration(milliseconds(900)));
        QTRY_VERIFY(d.dialog.Waiting());
        QVERIFY(d.dialog.Replay());
        QVERIFY(!d.dialog.Replay());
        QVERIFY(d.enter(2, QStringLiteral("W1AW")));
        QTRY_VERIFY(d.Summary->isVisible());
        QCOMPARE(d.Result->text(), QStringLiteral("Прогон окончен. Счёт: 144 очка. Лучшая скорость: 22 WPM. Верно 2 из 2."));
    }

    // Escape before any answer closes at once; after one it asks, and «Нет,
    // продолжить» (the default, and Escape) goes on with the run.
    void closingMidRunAsks()
    {
        {
            RunFixture d({"K1ABC", "W1AW", "G4XYZ"});
            QVERIFY(d.ready());
            QTest::keyClick(d.Answer, Qt::Key_Return);
            QTRY_VERIFY(d.dialog.Waiting());
            ModalAnswer<QMessageBox> none([](QMessageBox *box) { box->reject(); }, 300);
            QTest::keyClick(d.Answer, Qt::Key_Escape);
            QVERIFY(!d.dialog.isVisible());
            QTest::qWait(400);
            QVERIFY(!none.answered());
        }
        RunFixture d({"K1ABC", "W1AW", "G4XYZ"});
        QVERIFY(d.ready());
        QTest::keyClick(d.Answer, Qt::Key_Return);
        QVERIFY(d.enter(1, QStringLiteral("K1ABC")));
        auto stay = ModalAnswer<QMessageBox>([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QTest::keyClick(d.Answer, Qt::Key_Escape);
        QVERIFY(stay.answered());
        QVERIFY(d.dialog.isVisible() && d.dialog.Running());
        // The run goes on to its next call.
        QVERIFY(d.enter(2, QStringLiteral("W1AW")));
        auto close = ModalAnswer<QMessageBox>([](QMessageBox *box) {
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == QStringLiteral("Да, закрыть"))
                    b->click();
            }
        });
        d.dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->click();
        QVERIFY(close.answered());
        QVERIFY(!d.dialog.isVisible());
    }
};

class CallRunSoundTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"),
                 "needs the private sound server: run scripts/test.sh, or first "
                 "eval \"$(scripts/sound-server.sh start)\"");
    }

    // KM sounds; Enter comes 400 ms after the recording of the sink got the
    // end of its last element. The answer must be timed from when the sink
    // played that sample (within the sink's latency and the recording's
    // blocks, as the drill's test explains), and from the start of the call
    // by the call's length as rendered. That length is good to 15 ms, not to
    // the sample: the output's clock, as PulseAudio's client reports it,
    // steps at each timing update, by up to 9 ms each way on a busy machine.
    // Timing by when the sound was handed over would be off by the output's
    // fifth of a second.
    void answerTimedFromTheSamplesPlayed()
    {
        const keyquill::MorseSettings settings = at(20);
        RunFixture d({"KM"}, nullptr, std::chrono::steady_clock::now, settings.Wpm);
        QVERIFY(d.ready());
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        QTest::keyClick(d.Answer, Qt::Key_Return);
        QTRY_VERIFY(d.dialog.Waiting());
        const std::optional<KmAnswer> pressed = answerKm(d, recorder, settings.ToneHz);
        QVERIFY2(pressed, "KM was not heard");
        const std::vector<keyquill::RunAnswer> answers = d.dialog.Run().Result().Answers;
        QCOMPARE(answers.size(), std::size_t(1));
        QVERIFY(answers[0].Right);
        keyquill::MorseSettings sent = settings;
        sent.LeadInMs = CallRunDialog::kLeadInMs;
        const QString problem = kmTimingProblem(answers[0], *pressed, sent, "run");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        recorder.stop();
        d.dialog.close();
    }

    // Under noise the band plays from «Начать» to the end of the run: from
    // its first sample to the end of the second call's replay the recording
    // never falls silent (a dropout of the busy machine aside), between the
    // calls it holds the noise at the level the SNR gives, and the calls
    // still read back from it, the first timed from its samples played as
    // above.
    void noiseGoesOnBetweenCalls()
    {
        const keyquill::MorseSettings settings = at(20);
        keyquill::BandSettings band;
        // Enough noise to hear, little enough that the half-envelope edges
        // stay where they were keyed.
        band.SnrDb = 25;
        RunFixture d({"KM", "W1AW"}, nullptr, std::chrono::steady_clock::now, settings.Wpm, band);
        QVERIFY(d.ready());
        keyquill::MorseSettings sent = settings;
        sent.LeadInMs = CallRunDialog::kLeadInMs;
        const keyquill::BandLevels levels = keyquill::LiveBand(sent, band, 1).Levels();
        const double tone = levels.TonePercent * 327.67, noise = levels.NoiseRmsPercent * 327.67;
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        QTest::keyClick(d.Answer, Qt::Key_Return);
        QTRY_VERIFY(d.dialog.Waiting());
        const std::optional<KmAnswer> pressed = answerKm(d, recorder, settings.ToneHz, tone);
        QVERIFY2(pressed, "KM was not heard");
        QTRY_VERIFY(d.dialog.Waiting());
        QCOMPARE(d.dialog.Run().Number(), 2);
        QTest::keyClicks(d.Answer, QStringLiteral("w1aw"));
        QVERIFY2(WaitForTones(recorder, settings.ToneHz, 5 + 13, tone) > 0, "W1AW was not heard");
        // Replayed: keyed into the band once more.
        QTest::keyClick(d.Answer, Qt::Key_F5);
        QVERIFY2(WaitForTones(recorder, settings.ToneHz, 5 + 13 + 13, tone) > 0, "W1AW was not heard again");
        QTest::keyClick(d.Answer, Qt::Key_Return);
        QTRY_VERIFY(d.Summary->isVisible());
        const std::vector<std::int16_t> samples = recorder.stop();

        const std::vector<keyquill::RunAnswer> answers = d.dialog.Run().Result().Answers;
        QCOMPARE(answers.size(), std::size_t(2));
        QVERIFY(answers[0].Right && answers[1].Right && answers[1].Replayed);
        const QString problem = kmTimingProblem(answers[0], *pressed, sent, "run under noise");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        double peak = 0;
        const std::vector<ToneSpan> spans = ToneSpans(samples, settings.ToneHz, &peak);
        QCOMPARE(spans.size(), std::size_t(31));
        QCOMPARE(DecodeMorse({spans.begin(), spans.begin() + 5}, 20), std::string("KM"));
        QCOMPARE(DecodeMorse({spans.begin() + 5, spans.begin() + 18}, 22), std::string("W1AW"));
        QCOMPARE(DecodeMorse({spans.begin() + 18, spans.end()}, 22), std::string("W1AW"));
        QVERIFY2(std::abs(peak / tone - 1) < 0.2, qPrintable(QString::number(peak / tone)));

        // No silence from the band's first sample to the replay's end but
        // for a dropout or two.
        const auto first = std::find_if(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; });
        QVERIFY(first != samples.end());
        const std::int64_t from = first - samples.begin();
        QVERIFY2(spans.front().On - from > kRate / 2,
                 "the band did not play before the first call");
        std::vector<InsertedSilence> silences;
        for (std::int64_t p = from; p < spans.back().Off; ++p) {
            std::int64_t q = p;
            while (q < spans.back().Off && samples[std::size_t(q)] == 0)
                ++q;
            if (q - p >= kRate / 1000)
                silences.push_back({p, q - p});
            p = q;
        }
        const std::vector<InsertedSilence> dropouts = TakeDropouts(silences);
        QVERIFY2(silences.empty(), qPrintable(QStringLiteral("silences of") + SilenceLengths(silences)));
        QVERIFY2(dropouts.size() <= kMostDropouts, qPrintable(QStringLiteral("dropouts of") + SilenceLengths(dropouts)));

        // Between the calls: the noise, at its level.
        const std::int64_t gapFrom = spans[4].Off + kRate / 20, gapTo = spans[5].On - kRate / 20;
        QVERIFY2(gapTo - gapFrom > kRate, qPrintable(QString::number(gapTo - gapFrom)));
        double power = 0;
        std::int64_t counted = 0;
        for (std::int64_t p = gapFrom; p < gapTo; ++p) {
            const bool dropped = std::any_of(dropouts.begin(), dropouts.end(), [p](const InsertedSilence &s) {
                return p >= s.At && p < s.At + s.Length;
            });
            if (!dropped) {
                power += std::pow(samples[std::size_t(p)], 2);
                ++counted;
            }
        }
        const double rms = std::sqrt(power / double(counted));
        qInfo("run under noise: %.2f s between the calls at %.0f RMS (the band's noise: %.0f), %zu dropouts",
              double(gapTo - gapFrom) / kRate, rms, noise, dropouts.size());
        QVERIFY2(std::abs(rms / noise - 1) < 0.15, qPrintable(QString::number(rms / noise)));
        d.dialog.close();
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    if (arguments.removeAll(QStringLiteral("--sound")) > 0) {
        CallRunSoundTest test;
        return QTest::qExec(&test, arguments);
    }
    CallRunDialogTest test;
    return QTest::qExec(&test, arguments);
}

#include "CallRunDialogTest.moc"
