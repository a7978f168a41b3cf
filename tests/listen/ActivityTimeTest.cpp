// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The time of a callsign run and of an SNR test, each run whole in its real
// dialog on a clock of the test's own (offscreen, no sound server), kept in a
// real history file and shown by «Прогресс…».
#include "core/CallRun.h"
#include "core/SnrTest.h"
#include "history/HistoryStore.h"
#include "practice/CallRunDialog.h"
#include "practice/ProgressDialog.h"
#include "practice/SnrTestDialog.h"
#include "widgets/Ansi.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

namespace {

using namespace std::chrono_literals;

struct FakeClock
{
    keyquill::RunTime now{};
    keyquill::RunClock clock()
    {
        return [this] { return now; };
    }
};

}  // namespace

class ActivityTimeTest : public QObject
{
    Q_OBJECT

private slots:
    // Fifty calls of 5 s each, one left waiting ten minutes (counted as a
    // minute), and eleven blocks of 30 s, one left ten minutes (counted as
    // two): 5 and 7 minutes, 12 today and this week, with no text checked.
    void callRunAndSnrTestCountAsListening()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto history = std::make_shared<HistoryStore>(dir.filePath(QStringLiteral("history.sqlite")));
        FakeClock clock;
        clock.now += 1h;
        {
            std::vector<std::string> calls;
            for (int i = 0; i < keyquill::kRunCalls; ++i)
                calls.push_back("K" + std::to_string(i % 10) + "AB");
            keyquill::MorseSettings sound;
            sound.Wpm = sound.EffectiveWpm = 20;
            CallRunDialog run(calls, sound, {}, history, 1, nullptr, clock.clock());
            run.show();
            QVERIFY(QTest::qWaitForWindowExposed(&run));
            auto *answer = run.findChild<QLineEdit *>(QStringLiteral("Answer"));
            QVERIFY(answer);
            clock.now += 30s;  // reading the rule before the start counts for nothing
            QTest::keyClick(answer, Qt::Key_Return);
            for (int i = 0; i < keyquill::kRunCalls; ++i) {
                if (!run.Waiting())
                    QTest::keyClick(answer, Qt::Key_Return);  // no need to wait out the pause
                QTRY_VERIFY(run.Waiting());
                clock.now += i == 20 ? 10min : 5s;
                QTest::keyClicks(answer, QString::fromStdString(calls[static_cast<std::size_t>(i)]));
                QTest::keyClick(answer, Qt::Key_Return);
            }
            QTRY_VERIFY(run.findChild<QPlainTextEdit *>(QStringLiteral("Summary"))->isVisible());
            QCOMPARE(run.Run().Result().Time, 49 * 5s + keyquill::kRunCallMostTime);
        }
        const std::vector<keyquill::RunRecord> runs = history->BestCallRuns(1);
        QCOMPARE(runs.size(), std::size_t(1));
        QCOMPARE(runs.front().TimeMs, 305000);

        {
            SnrTestDialog test(history, 1, keyquill::MorseSettings{}, keyquill::SetChoice{}, nullptr,
                               [] { return 3u; }, clock.clock());
            test.show();
            QVERIFY(QTest::qWaitForWindowExposed(&test));
            auto *start = test.findChild<QPushButton *>(QStringLiteral("Start"));
            auto *copy = test.findChild<QLineEdit *>(QStringLiteral("Copy"));
            QVERIFY(start && copy);
            clock.now += 1min;
            QTest::keyClick(start, Qt::Key_Space);
            const std::size_t blocks = keyquill::SnrTestSteps().size();
            for (std::size_t block = 0; block < blocks; ++block) {
                QVERIFY(test.BlockSnr());
                QStringList groups;
                for (const std::string &g : test.BlockGroups())
                    groups << FromAnsi(g);
                clock.now += block == 4 ? 10min : 30s;
                QTest::keyClicks(copy, groups.join(QLatin1Char(' ')));
                QTest::keyClick(copy, Qt::Key_Return);
            }
            QVERIFY(!test.BlockSnr());
            QCOMPARE(test.Results().size(), blocks);
        }
        const std::vector<SnrTestRecord> tests = history->SnrTests(1);
        QCOMPARE(tests.size(), std::size_t(1));
        QCOMPARE(tests.front().ListenedMs, std::optional<int>(10 * 30000 + 120000));

        ProgressDialog progress(history, 1, QStringLiteral("Ученик 1"));
        const QString text = progress.findChild<QLabel *>(QStringLiteral("ProgressText"))->text();
        QVERIFY2(text.startsWith(QStringLiteral("Сегодня: 12 минут прослушивания; за неделю: 12 минут.\n"
                                                "Проверок текста: 0;")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Позывные на скорость: 1 прогон, 5 минут; лучший — ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("верно 50 из 50.")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Тест SNR: 1 тест, 7 минут; последний (")), qPrintable(text));
    }
};

QTEST_MAIN(ActivityTimeTest)
#include "ActivityTimeTest.moc"
