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
#include "history/HistoryStore.h"
#include "playback/MorsePlayer.h"
#include "tests/listen/SoundCheck.h"
#include "tests/ui/Accessibility.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
               keyquill::RunClock clock = std::chrono::steady_clock::now, int wpm = 20)
        : dialog(std::move(calls), at(wpm), {}, std::move(history), 1, nullptr, std::move(clock))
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
        QCOMPARE(d.Status->text(), QStringLiteral("Прогон окончен · счёт 155"));
        const QString summary = d.Summary->toPlainText();
        QVERIFY2(summary.startsWith(QStringLiteral("Прогон окончен. Счёт: 155 очков.\nЛучшая скорость: 22 WPM.\n"
                                                   "Верно 2 из 3.\n\nПропущены:\nDL2AA/P — принято DL2AA")),
                 qPrintable(summary));
        QVERIFY(!d.Answer->isEnabled());
        QVERIFY(!d.dialog.Running());
        QTest::keyClick(d.Summary, Qt::Key_Escape);
        QVERIFY(!d.dialog.isVisible());

        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CallRunDialog({}, at(20), {}, nullptr, 1));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CallRunDialog({"K1ABC"}, at(500), {}, nullptr, 1));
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
            d.dialog.reject();
        }
        {
            RunFixture d({"K1ABC", "W1AW"}, std::make_shared<HistoryStore>(path), std::chrono::steady_clock::now, 30);
            QVERIFY(d.ready());
            QTest::keyClick(d.Answer, Qt::Key_Return);
            QVERIFY(d.enter(1, QStringLiteral("K1ABC")));
            QVERIFY(d.enter(2, QStringLiteral("W1AW")));
            QTRY_VERIFY(d.Summary->isVisible());
            const QString summary = d.Summary->toPlainText();
            QVERIFY2(summary.contains(QStringLiteral("Лучшая скорость: 32 WPM."))
                         && summary.contains(QStringLiteral("Ваши лучшие результаты (этот — 1-й):\n"
                                                            "1. 278 очков, 32 WPM, верно 2 из 2, "))
                         && summary.contains(QStringLiteral("\n2. 100 очков, 20 WPM, верно 1 из 2, "))
                         && !summary.contains(QStringLiteral("\n3. ")),
                     qPrintable(summary));
        }
        HistoryStore again(path);
        const std::vector<keyquill::RunRecord> best = again.BestCallRuns(1);
        QCOMPARE(best.size(), std::size_t(2));
        QCOMPARE(best[0].Score, 278);
        QCOMPARE(best[1].Score, 100);
        QVERIFY(again.BestCallRuns(2).empty());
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
        QTest::keyClicks(d.Answer, QStringLiteral("km"));
        const std::int64_t lastOff = WaitForTones(recorder, settings.ToneHz, 5);
        QVERIFY2(lastOff > 0, "KM was not heard");
        const double heardMs = recorder.ArrivedMs(lastOff);
        QVERIFY(heardMs > 0);
        const auto nowMs = [] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        while (nowMs() < heardMs + 400)
            QTest::qWait(1);
        const double pressedMs = nowMs();
        QTest::keyClick(d.Answer, Qt::Key_Return);
        const std::vector<keyquill::RunAnswer> answers = d.dialog.Run().Result().Answers;
        QCOMPARE(answers.size(), std::size_t(1));
        QVERIFY(answers[0].Right);
        const auto ms = [](keyquill::RunDuration t) { return std::chrono::duration<double, std::milli>(t).count(); };

        const double endAfterHeardMs = pressedMs - heardMs - ms(answers[0].Reaction);
        keyquill::MorseSettings sent = settings;
        sent.LeadInMs = CallRunDialog::kLeadInMs;
        const keyquill::MorseRenderer renderer("KM", sent, keyquill::MorseSigns::Extended);
        const double callMs = double(renderer.Elements().back().Off - renderer.Elements().front().On) * 1000.0
                              / sent.SampleRate;
        const double timedMs = ms(answers[0].SinceStart) - ms(answers[0].Reaction);
        qInfo("run: Enter %.1f ms after the recording got the end of KM; the run has the end played %.1f ms "
              "after the recording got it, and %.1f ms after the start (rendered: %.1f ms)",
              pressedMs - heardMs, endAfterHeardMs, timedMs, callMs);
        QVERIFY2(endAfterHeardMs > -15 && endAfterHeardMs < 40, qPrintable(QString::number(endAfterHeardMs)));
        QVERIFY2(std::abs(timedMs - callMs) < 15, qPrintable(QString::number(timedMs)));
        recorder.stop();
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
