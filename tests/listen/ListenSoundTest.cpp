// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Real sound: the dialog plays through Qt's audio output into the null sink
// of a private PulseAudio server (scripts/sound-server.sh, started by
// scripts/test.sh), parec records the sink's monitor, and the recording must
// spell the text with the renderer's element timing.
#include "tests/listen/ListenFixture.h"
#include "tests/listen/SoundCheck.h"
#include "tests/ui/ModalAnswer.h"

#include "history/HistoryStore.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QProcess>

namespace {

const QString kPlay = QStringLiteral("&Воспроизвести");
const QString kPause = QStringLiteral("Па&уза");
const QString kResume = QStringLiteral("Про&должить");

// Edges may move by a sample or two through the envelope; nothing more.
constexpr std::int64_t kTolerance = 3;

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

void setSettings(ListenFixture &d, int wpm, int toneHz)
{
    d.Wpm->setValue(wpm);
    d.EffectiveWpm->setValue(wpm);
    d.ToneHz->setValue(toneHz);
    d.VolumePercent->setValue(50);
}

// Runs the event loop until the sound has ended by itself.
bool waitForEnd(ListenFixture &d, std::int64_t samples)
{
    QElapsedTimer clock;
    clock.start();
    while (d.PlayPause->text() != kPlay && clock.elapsed() < samples / 48 + 10000)
        QTest::qWait(5);
    return d.PlayPause->text() == kPlay;
}

std::int64_t firstNonZero(const std::vector<std::int16_t> &samples)
{
    return std::find_if(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; })
           - samples.begin();
}

std::vector<std::int16_t> render(keyquill::MorseRenderer &renderer)
{
    std::vector<std::int16_t> sound(static_cast<std::size_t>(renderer.TotalSamples()));
    renderer.Render(0, sound);
    return sound;
}

// Whether the output ran dry no more than a few times; each time is shown.
bool fewDropouts(const std::vector<InsertedSilence> &dropouts)
{
    if (!dropouts.empty())
        qInfo("the output ran dry for a moment: dropouts of%s samples", qPrintable(SilenceLengths(dropouts)));
    return dropouts.size() <= kMostDropouts;
}

// What a listener would take from the recording: the text, each element
// where the renderer put it (after the latency), at the volume's loudness,
// the last element whole and silence after it.
void checkHeard(const std::vector<std::int16_t> &recorded, const keyquill::PracticeText &text,
                const keyquill::MorseSettings &settings)
{
    double peak = 0;
    const std::vector<ToneSpan> spans = ToneSpans(recorded, settings.ToneHz, &peak);
    QCOMPARE(DecodeMorse(spans, settings.Wpm), HeardForm(text.FileBytes()));
    const keyquill::MorseRenderer renderer(text.FileBytes(), settings);
    const QString timing = CompareTiming(spans, renderer.Elements(), kTolerance);
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
    QVERIFY2(std::abs(peak - settings.VolumePercent / 100.0 * 32767) < 0.02 * 32767,
             qPrintable(QString::number(peak)));
    QVERIFY(std::int64_t(recorded.size()) - spans.back().Off > kRate / 5);
}

}  // namespace

class ListenSoundTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporarySettings> m_settings;
    QTemporaryDir m_data;  // each test's history in a folder of its own
    int m_tests = 0;

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"),
                 "needs the private sound server: run scripts/test.sh, or first "
                 "eval \"$(scripts/sound-server.sh start)\"");
        QCOMPARE(playingStreams(), 0);
        m_settings = std::make_unique<TemporarySettings>();
    }

    void init()
    {
        TemporarySettings::user().clear();
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.filePath(QString::number(++m_tests))));
    }

    void cleanup() { QTRY_COMPARE(playingStreams(), 0); }

    // A round by keyboard: Play has the focus when the dialog opens and
    // hands it to the copy once the sound starts; a text stopped part-way
    // is checked against the whole groups that were heard, and one played
    // to its end against all of them.
    void stoppedTextIsCheckedAgainstWhatWasHeard()
    {
        std::vector<std::string> groups;
        for (const char *g : {"ABCDE", "FGHIJ", "KLMNO", "PQRST", "UVWXY", "ZABCD", "EFGHI", "JKLMN"})
            groups.push_back(g);
        ListenFixture d(sampleText(groups));
        QVERIFY(d.ready());
        setSettings(d, 40, 700);
        auto *copy = d.window->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        auto *summary = d.window->findChild<QLabel *>(QStringLiteral("Summary"));
        QVERIFY(copy && summary);
        QCOMPARE(QApplication::focusWidget(), d.PlayPause);

        QTest::keyClick(d.PlayPause, Qt::Key_Space);
        QCOMPARE(d.PlayPause->text(), kPause);
        QCOMPARE(QApplication::focusWidget(), copy);
        // At 40 WPM a group with its gap lasts about 1.5 s: stop after a few.
        QTRY_VERIFY_WITH_TIMEOUT(d.Progress->value() > 6000, 15000);
        d.Stop->click();

        QTest::keyClicks(copy, QStringLiteral("ABCDE FGHIJ"));
        QTest::keyClick(copy, Qt::Key_Return, Qt::ControlModifier);
        const QRegularExpression counts(QStringLiteral("Передано знаков: (\\d+); принято верно: 10,"));
        const auto heard = counts.match(summary->text());
        QVERIFY2(heard.hasMatch(), qPrintable(summary->text()));
        const int sent = heard.captured(1).toInt();
        QVERIFY2(sent >= 10 && sent < 40 && sent % 5 == 0, qPrintable(summary->text()));

        // Played to the end, the whole text is the key.
        const keyquill::MorseRenderer renderer(sampleText(groups).FileBytes(), d.settings());
        d.PlayPause->click();
        QVERIFY(waitForEnd(d, renderer.TotalSamples()));
        QTest::keyClick(copy, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY2(summary->text().contains(QStringLiteral("Передано знаков: 40; принято верно: 10,")),
                 qPrintable(summary->text()));
    }

    // A check keeps what was heard: the learner and the settings of the
    // Play, whatever the dialog shows by the check; while the text still
    // sounds, the groups heard so far, without the key; the lesson the text
    // is a run of. Once the key has been shown, a check is kept as a later
    // attempt beside the first, and opens no lesson.
    void checkKeepsWhatWasHeard_data()
    {
        QTest::addColumn<QString>("scenario");
        for (const char *scenario : {"speed raised while playing", "learner switched while playing",
                                     "checked while playing", "checked while paused",
                                     "checked again by another learner", "next lesson declined",
                                     "key typed back"})
            QTest::newRow(scenario) << QString::fromLatin1(scenario);
    }

    void checkKeepsWhatWasHeard()
    {
        QFETCH(QString, scenario);
        qint64 olga = 0;
        {
            HistoryStore history;
            olga = history.AddLearner(QStringLiteral("Оля"));
        }
        TemporarySettings::user().setValue(QStringLiteral("Learner%1/Listen/Wpm").arg(olga), 30);
        std::vector<std::string> groups;
        for (const char *g : {"ABCDE", "FGHIJ", "KLMNO", "PQRST", "UVWXY", "ZABCD", "EFGHI", "JKLMN"})
            groups.push_back(g);
        ListenFixture d(sampleText(groups));
        QVERIFY(d.ready());
        setSettings(d, 20, 700);
        auto *copy = d.window->findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        auto *summary = d.window->findChild<QLabel *>(QStringLiteral("Summary"));
        auto *marks = d.window->findChild<QTextEdit *>(QStringLiteral("Marks"));
        auto *learner = d.window->findChild<QComboBox *>(QStringLiteral("Learner"));
        auto *course = d.window->findChild<QComboBox *>(QStringLiteral("Course"));
        auto *lesson = d.window->findChild<QSpinBox *>(QStringLiteral("Lesson"));
        auto *gate = d.window->findChild<QLabel *>(QStringLiteral("GateResult"));
        auto *nextLesson = d.window->findChild<QPushButton *>(QStringLiteral("NextLesson"));
        QVERIFY(copy && summary && marks && learner && course && lesson && gate && nextLesson);
        const auto check = [&] { QTest::keyClick(copy, Qt::Key_Return, Qt::ControlModifier); };
        const auto playSomeGroups = [&] {
            d.PlayPause->click();
            QCOMPARE(d.PlayPause->text(), kPause);
            // A group with its gap lasts about 3 s at 20 WPM.
            QTRY_VERIFY_WITH_TIMEOUT(d.Progress->value() > 7000, 20000);
        };
        const auto checks = [] { return HistoryStore().Checks(); };

        if (scenario == QLatin1String("speed raised while playing")
            || scenario == QLatin1String("learner switched while playing")) {
            playSomeGroups();
            if (scenario.startsWith(QLatin1String("speed")))
                d.Wpm->setValue(25);
            else
                learner->setCurrentIndex(learner->findData(olga));
            QCOMPARE(d.Wpm->value(), scenario.startsWith(QLatin1String("speed")) ? 25 : 30);
            d.Stop->click();
            QTest::keyClicks(copy, QStringLiteral("ABCDE"));
            check();
            QCOMPARE(checks().size(), std::size_t(1));
            QCOMPARE(checks().front().LearnerId, qint64(1));
            QCOMPARE(checks().front().Wpm, 20);
            QCOMPARE(checks().front().EffectiveWpm, 20);
        } else if (scenario.startsWith(QLatin1String("checked while"))) {
            playSomeGroups();
            if (scenario.endsWith(QLatin1String("paused"))) {
                d.PlayPause->click();
                QCOMPARE(d.PlayPause->text(), kResume);
            }
            QTest::keyClicks(copy, QStringLiteral("ABCDE FGHIJ"));
            check();
            // The groups heard so far, and nothing of the key.
            QVERIFY2(summary->text().contains(QStringLiteral("Текст ещё звучит")), qPrintable(summary->text()));
            QVERIFY(!marks->isVisible());
            QCOMPARE(marks->toPlainText(), QString());
            const auto heard = QRegularExpression(QStringLiteral("Передано знаков: (\\d+);")).match(summary->text());
            QVERIFY2(heard.hasMatch(), qPrintable(summary->text()));
            const int sent = heard.captured(1).toInt();
            QVERIFY2(sent >= 5 && sent < 40 && sent % 5 == 0, qPrintable(summary->text()));
            d.Stop->click();
            QCOMPARE(checks().size(), std::size_t(1));
            QCOMPARE(checks().front().Groups, sent / 5);
            QCOMPARE(checks().front().Score.Sent, sent);
            // Once the sound is over the key may be seen; that check is
            // still a first one, since nothing of the key was shown.
            check();
            QVERIFY(marks->isVisible());
            QCOMPARE(checks().back().Attempt, 1);
        } else if (scenario == QLatin1String("checked again by another learner")) {
            QTest::keyClicks(copy, QStringLiteral("ABCDE"));
            check();
            learner->setCurrentIndex(learner->findData(olga));
            check();
            QCOMPARE(HistoryStore().Checks(1).size(), std::size_t(1));
            QCOMPARE(HistoryStore().Checks(1).front().Attempt, 1);
            QCOMPARE(HistoryStore().Checks(olga).size(), std::size_t(1));
            QCOMPARE(HistoryStore().Checks(olga).front().Attempt, 2);
        } else {
            course->setCurrentIndex(course->findData(QStringLiteral("latin")));
            QCOMPARE(lesson->value(), 1);
            copy->setPlainText(QStringLiteral("00000"));
            check();
            QVERIFY(marks->isVisible());
            QVERIFY2(gate->isVisible() && gate->text().contains(QStringLiteral("Ещё раз — Ctrl+N")),
                     qPrintable(gate->text()));
            if (scenario == QLatin1String("next lesson declined")) {
                copy->setPlainText(QStringLiteral("KMKMK"));
                QString question;
                auto stay = ModalAnswer<QMessageBox>([&](QMessageBox *box) {
                    question = box->text();
                    for (QAbstractButton *b : box->buttons()) {
                        if (b->text() == QStringLiteral("Нет, остаться"))
                            b->click();
                    }
                });
                lesson->setValue(2);
                QVERIFY(stay.answered());
                QVERIFY2(question.startsWith(QStringLiteral("Принятый текст не проверен")), qPrintable(question));
                // The lesson stays with the text that is loaded.
                QCOMPARE(lesson->value(), 1);
                QCOMPARE(copy->toPlainText(), QStringLiteral("KMKMK"));
            } else {
                QStringList key;
                for (const QString &line : marks->toPlainText().split(QLatin1Char('\n'))) {
                    if (line.startsWith(QStringLiteral("Ключ")))
                        key << line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
                }
                copy->setPlainText(key.join(QLatin1Char(' ')));
            }
            check();
            QVERIFY2(gate->text().contains(QStringLiteral("после показа ключа")), qPrintable(gate->text()));
            QVERIFY(!nextLesson->isVisible());
            QVERIFY2(summary->text().contains(QStringLiteral("повторная проверка")), qPrintable(summary->text()));
            QCOMPARE(HistoryStore().LessonPasses(1).size(), std::size_t(0));
            const std::vector<CheckRecord> kept = checks();
            QCOMPARE(kept.size(), std::size_t(2));
            QCOMPARE(kept[0].Attempt, 1);
            QCOMPARE(kept[1].Attempt, 2);
            for (const CheckRecord &r : kept)
                QCOMPARE(r.Lesson, 1);
            if (scenario.startsWith(QLatin1String("key")))
                QCOMPARE(kept[1].Score.Accuracy, 100.0);
        }
    }

    // Opened with nothing drawn, as the window opens it for a learner with
    // a place in the course, the dialog plays the lesson's run at once.
    void lessonOfTheDaySoundsAtOnce()
    {
        TemporarySettings::user().setValue(QStringLiteral("Learner1/Course"), QStringLiteral("latin"));
        ListenFixture d(keyquill::PracticeText{});
        QVERIFY(d.ready());
        QTRY_COMPARE(d.PlayPause->text(), kPause);
        QTRY_VERIFY(d.Progress->value() > 0);
        d.Stop->click();
    }

    void playsTheWholeTextFromTheStart()
    {
        const keyquill::PracticeText text = sampleText({"TEST5"});
        ListenFixture d(text);
        QVERIFY(d.ready());
        QVERIFY(d.Message->isHidden());
        QVERIFY(d.PlayPause->isEnabled());
        QVERIFY(!d.Stop->isEnabled());
        setSettings(d, 25, 800);

        // A first start, stopped early: Stop goes back to the start.
        d.PlayPause->click();
        QCOMPARE(d.PlayPause->text(), kPause);
        QVERIFY(d.Stop->isEnabled());
        QTRY_VERIFY(d.Progress->value() > 800);
        QVERIFY(d.Time->text().startsWith("0:00 / ") || d.Time->text().startsWith("0:01 / "));
        d.Stop->click();
        QCOMPARE(d.PlayPause->text(), kPlay);
        QVERIFY(!d.Stop->isEnabled());
        QCOMPARE(d.Progress->value(), 0);
        QVERIFY(d.Time->text().startsWith("0:00 / "));

        const keyquill::MorseSettings settings = d.settings();
        keyquill::MorseRenderer renderer(text.FileBytes(), settings);
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        d.PlayPause->click();
        QVERIFY(waitForEnd(d, renderer.TotalSamples()));
        const std::int64_t ended = MonitorRecorder::Now();
        QTest::qWait(300);
        const std::vector<std::int16_t> recorded = recorder.stop();
        QCOMPARE(d.Progress->value(), 0);

        const std::vector<std::int16_t> sound = render(renderer);
        std::vector<InsertedSilence> pauses;
        const QString samples = CompareSamples(recorded, sound, pauses);
        QVERIFY2(samples.isEmpty(), qPrintable(samples));
        const std::vector<InsertedSilence> dropouts = TakeDropouts(pauses);
        QVERIFY2(pauses.empty(), qPrintable(QStringLiteral("%1 silences put in, first at %2").arg(pauses.size()).arg(pauses.empty() ? 0 : pauses[0].At)));
        QVERIFY(fewDropouts(dropouts));
        std::vector<std::int16_t> heard = recorded;
        EraseSilences(heard, dropouts);
        checkHeard(heard, text, settings);

        // Playback ends only when the output has played the last sample of
        // the sound (silence, after the last element): Qt's idle state comes
        // while its buffer still holds up to half a second of it, and the
        // source has given it all even earlier. The recording gets each
        // sample a little after it was played.
        std::int64_t lastSample = firstNonZero(recorded) - firstNonZero(sound) + renderer.TotalSamples() - 1;
        for (const InsertedSilence &dropout : dropouts)
            lastSample += dropout.Length;
        const std::int64_t lastRecorded = recorder.ReachedMs(lastSample);
        QVERIFY(lastRecorded > 0);
        QVERIFY2(lastRecorded - ended < 80,
                 qPrintable(QStringLiteral("ended %1 ms before the last sample was recorded")
                                .arg(lastRecorded - ended)));
    }

    void pauseAndResumeGoOnAtTheSameSample()
    {
        // Mostly tone, so that a pause falls into an element more often than
        // not: there a lost or repeated sample could not hide in silence.
        const keyquill::PracticeText text = sampleText({"00000", "00000"});
        ListenFixture d(text);
        QVERIFY(d.ready());
        setSettings(d, 25, 600);
        const keyquill::MorseSettings settings = d.settings();
        keyquill::MorseRenderer renderer(text.FileBytes(), settings);

        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        d.PlayPause->click();
        for (int at : {15, 35}) {
            QTRY_VERIFY_WITH_TIMEOUT(d.Progress->value() > d.Progress->maximum() * at / 100, 30000);
            d.PlayPause->click();
            QCOMPARE(d.PlayPause->text(), kResume);
            QVERIFY(d.Stop->isEnabled());
            // What the output held (up to half a second) plays out, then
            // nothing moves.
            QTest::qWait(800);
            const int pausedAt = d.Progress->value();
            QTest::qWait(700);
            QCOMPARE(d.Progress->value(), pausedAt);
            QCOMPARE(d.PlayPause->text(), kResume);
            d.PlayPause->click();
            QCOMPARE(d.PlayPause->text(), kPause);
        }
        QVERIFY(waitForEnd(d, renderer.TotalSamples()));
        QTest::qWait(300);
        std::vector<std::int16_t> recorded = recorder.stop();

        // The sound as sent, sample for sample, with a silence put in at
        // each pause, and nothing else.
        std::vector<InsertedSilence> pauses;
        const QString samples = CompareSamples(recorded, render(renderer), pauses);
        QVERIFY2(samples.isEmpty(), qPrintable(samples));
        const std::vector<InsertedSilence> dropouts = TakeDropouts(pauses);
        QString seen;
        for (const InsertedSilence &p : pauses)
            seen += QStringLiteral(" %1+%2").arg(p.At).arg(p.Length);
        QVERIFY2(pauses.size() == 2, qPrintable("pauses put in at" + seen));
        QVERIFY(fewDropouts(dropouts));
        // Without the pauses, it is heard as the text with its timing.
        for (const InsertedSilence &pause : pauses)
            QVERIFY2(pause.Length > kRate, qPrintable(QString::number(pause.Length)));
        pauses.insert(pauses.end(), dropouts.begin(), dropouts.end());
        EraseSilences(recorded, pauses);
        checkHeard(recorded, text, settings);
    }

    void settingsApplyFromTheNextStart()
    {
        ListenFixture d;
        QVERIFY(d.ready());
        setSettings(d, 20, 600);
        const int length = d.Progress->maximum();
        d.PlayPause->click();
        QTRY_VERIFY(d.Progress->value() > 0);
        d.Wpm->setValue(40);
        d.EffectiveWpm->setValue(40);
        // The sound playing keeps its speed and length.
        QCOMPARE(d.Progress->maximum(), length);
        QCOMPARE(d.PlayPause->text(), kPause);
        d.Stop->click();
        QCOMPARE(d.Progress->maximum(), int(soundSamples(sampleText(), d.settings()) / 48));
        QVERIFY(d.Progress->maximum() < length * 2 / 3);
    }

    void closingStopsTheSound_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close button") << "close";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("window closed") << "window";
        QTest::newRow("dialog deleted") << "delete";
        QTest::newRow("paused, then closed") << "paused";
    }

    void closingStopsTheSound()
    {
        QFETCH(QString, how);
        ListenFixture d;
        QVERIFY(d.ready());
        d.PlayPause->click();
        QTRY_COMPARE(playingStreams(), 1);
        if (how == "close") {
            auto *close = d.window->findChild<QDialogButtonBox *>();
            QVERIFY(close);
            close->button(QDialogButtonBox::Close)->click();
        } else if (how == "escape") {
            QTest::keyClick(d.window, Qt::Key_Escape);
        } else if (how == "window") {
            d.window->close();
        } else if (how == "delete") {
            d.dialog.reset();
        } else {
            d.PlayPause->click();
            d.window->close();
        }
        QTRY_COMPARE(playingStreams(), 0);
        if (d.dialog)
            QVERIFY(!d.window->isVisible());
    }
};

QTEST_MAIN(ListenSoundTest)
#include "ListenSoundTest.moc"
