// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The SNR test's dialog, offscreen with no sound server, driven by keys
// alone: blocks copied and checked, the curve drawn over the learner's
// earlier ones, the figure told as text and the test kept in a real
// history file.
#include "practice/SnrTestDialog.h"

#include "history/HistoryStore.h"
#include "tests/ui/Accessibility.h"
#include "widgets/Ansi.h"
#include "widgets/Chart.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString blockText(const std::vector<std::string> &groups)
{
    QStringList words;
    for (const std::string &g : groups)
        words << FromAnsi(g);
    return words.join(QLatin1Char(' '));
}

}  // namespace

class SnrTestDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void blocksAreCopiedAndTheCurveIsKept()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto history = std::make_shared<HistoryStore>(dir.filePath(QStringLiteral("history.sqlite")));
        // An earlier test of this learner: 95 % at 0 dB, 60 % at -2 dB,
        // below 90 % from -0.3 dB on. Another learner's is not theirs.
        const QDateTime earlier = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00.000Z"), Qt::ISODateWithMs);
        history->AddSnrTest(1, {0, earlier, 20, 20, 600, {{10, 100.0}, {0, 95.0}, {-2, 60.0}}});
        const qint64 other = history->AddLearner(QStringLiteral("Другой"));
        history->AddSnrTest(other, {0, earlier, 20, 20, 600, {{10, 0.0}}});

        keyquill::MorseSettings sound;
        sound.Wpm = 25;
        sound.EffectiveWpm = 18;
        sound.ToneHz = 650;
        SnrTestDialog dialog(history, 1, sound, keyquill::SetChoice{}, nullptr, [] { return 7u; });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(unnamedControls(&dialog).isEmpty());
        auto *start = dialog.findChild<QPushButton *>(QStringLiteral("Start"));
        auto *copy = dialog.findChild<QLineEdit *>(QStringLiteral("Copy"));
        auto *finish = dialog.findChild<QPushButton *>(QStringLiteral("Finish"));
        auto *log = dialog.findChild<QPlainTextEdit *>(QStringLiteral("Log"));
        auto *headline = dialog.findChild<QLabel *>(QStringLiteral("Headline"));
        auto *curve = dialog.findChild<Chart *>(QStringLiteral("Curve"));
        QVERIFY(start && copy && finish && log && headline && curve);

        // Before the start: the last test, drawn and told.
        QCOMPARE(curve->Curves().size(), std::size_t(1));
        QVERIFY2(headline->text().contains(QStringLiteral("Прошлый тест")) && headline->text().contains(QStringLiteral("−0,3 дБ")),
                 qPrintable(headline->text()));
        QCOMPARE(QApplication::focusWidget(), start);

        QTest::keyClick(start, Qt::Key_Space);
        QCOMPARE(dialog.BlockSnr(), std::optional<double>(10));
        QCOMPARE(QApplication::focusWidget(), copy);
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("Message"))->text().contains(QStringLiteral("Звук не воспроизводится")));

        // +10 and +8 copied whole, +6 with one of 15 characters wrong,
        // +4 not at all, +2 with two wrong; Enter checks, and the next
        // block follows.
        const auto wrong = [](QChar c) { return c == QLatin1Char('E') ? QLatin1Char('T') : QLatin1Char('E'); };
        std::vector<std::vector<std::string>> blocks;
        for (int block = 0; block < 5; ++block) {
            QCOMPARE(dialog.BlockGroups().size(), std::size_t(keyquill::kSnrTestGroups));
            blocks.push_back(dialog.BlockGroups());
            QString typed = blockText(dialog.BlockGroups());
            if (block == 2 || block == 4)
                typed[0] = wrong(typed[0]);
            if (block == 4)
                typed[1] = wrong(typed[1]);
            if (block == 3)
                typed.clear();
            QTest::keyClicks(copy, typed);
            QTest::keyClick(copy, Qt::Key_Return);
        }
        QVERIFY(blocks[0] != blocks[1] && blocks[1] != blocks[2]);
        QCOMPARE(dialog.BlockSnr(), std::optional<double>(0));
        QCOMPARE(dialog.Results().size(), std::size_t(5));
        const double expected[][2] = {{10, 100}, {8, 100}, {6, 100.0 * 14 / 15}, {4, 0}, {2, 100.0 * 13 / 15}};
        for (std::size_t i = 0; i < 5; ++i) {
            QCOMPARE(dialog.Results()[i].SnrDb, expected[i][0]);
            QVERIFY(std::abs(dialog.Results()[i].Accuracy - expected[i][1]) < 1e-9);
        }
        const QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines[2].startsWith(QStringLiteral("Блок 3, +6 дБ: 93,3 %")), qPrintable(lines[2]));
        // 86.67 % is cut down, as the practice dialog and the history show it.
        QVERIFY2(lines[4].startsWith(QStringLiteral("Блок 5, +2 дБ: 86,6 %")), qPrintable(lines[4]));
        // Only the groups are sent: nothing else to copy through the noise.
        QVERIFY2(lines[2].contains(QStringLiteral("(передано: %1; принято: ").arg(blockText(blocks[2]))),
                 qPrintable(lines[2]));

        // Ended early by key: what was checked is the result.
        finish->setFocus();
        QTest::keyClick(finish, Qt::Key_Space);
        QVERIFY(!dialog.BlockSnr());
        // 93.3 % at +6, 0 at +4: 90 % is crossed at +5.9 dB (what comes
        // after the first fall does not move it).
        QVERIFY2(headline->text().startsWith(QStringLiteral("Порог 90 %: +5,9 дБ")), qPrintable(headline->text()));
        QVERIFY(headline->text().contains(QStringLiteral("Прошлый тест (")));
        QCOMPARE(QApplication::focusWidget(), headline);
        QCOMPARE(headline->accessibleDescription(), headline->text());

        // Drawn over the earlier test, and told by name.
        QCOMPARE(curve->Curves().size(), std::size_t(2));
        QCOMPARE(curve->Curves()[0].Name, QStringLiteral("Этот тест"));
        QVERIFY(!curve->Curves()[0].Faint && curve->Curves()[1].Faint);
        QVERIFY2(curve->accessibleDescription().contains(QStringLiteral("Этот тест: Значений: 5, с +10 дБ по +2 дБ")),
                 qPrintable(curve->accessibleDescription()));

        // Kept for this learner, with the sound it was heard at.
        const std::vector<SnrTestRecord> kept = history->SnrTests(1);
        QCOMPARE(kept.size(), std::size_t(2));
        QCOMPARE(kept.back().Wpm, 25);
        QCOMPARE(kept.back().EffectiveWpm, 18);
        QCOMPARE(kept.back().ToneHz, 650);
        QCOMPARE(kept.back().Points.size(), std::size_t(5));
        QCOMPARE(kept.back().Points.back().SnrDb, 2.0);
        QCOMPARE(history->SnrTests(other).size(), std::size_t(1));

        // Started again: a new run from the top.
        QTest::keyClick(start, Qt::Key_Space);
        QCOMPARE(dialog.BlockSnr(), std::optional<double>(10));
        QVERIFY(dialog.Results().empty());
    }

    // A character the code page lacks is scored as a wrong one and shown
    // as typed: the copy is neither refused nor shortened.
    void aCharacterTheCodePageLacksIsScoredWrong()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto history = std::make_shared<HistoryStore>(dir.filePath(QStringLiteral("history.sqlite")));
        SnrTestDialog dialog(history, 1, keyquill::MorseSettings{}, keyquill::SetChoice{}, nullptr, [] { return 7u; });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *start = dialog.findChild<QPushButton *>(QStringLiteral("Start"));
        auto *copy = dialog.findChild<QLineEdit *>(QStringLiteral("Copy"));
        auto *log = dialog.findChild<QPlainTextEdit *>(QStringLiteral("Log"));
        QVERIFY(start && copy && log);
        QTest::keyClick(start, Qt::Key_Space);
        QString typed = blockText(dialog.BlockGroups());
        typed[0] = QChar(0x00DF);  // ß
        QTest::keyClicks(copy, typed);
        QTest::keyClick(copy, Qt::Key_Return);
        QCOMPARE(dialog.Results().size(), std::size_t(1));
        QVERIFY(std::abs(dialog.Results()[0].Accuracy - 100.0 * 14 / 15) < 1e-9);
        QVERIFY2(log->toPlainText().endsWith(QStringLiteral("принято: %1)").arg(typed)), qPrintable(log->toPlainText()));
        QCOMPARE(dialog.BlockSnr(), std::optional<double>(8));
    }
};

QTEST_MAIN(SnrTestDialogTest)
#include "SnrTestDialogTest.moc"
