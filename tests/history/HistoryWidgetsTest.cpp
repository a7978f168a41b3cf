// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The check panel, the history dialog and "Тренировать слабые" on the
// offscreen platform, over real history files in a temporary folder.
#include "tests/history/HistoryFixture.h"
#include "tests/ui/MainFrmFixture.h"
#include "tests/ui/ModalAnswer.h"

#include "practice/CheckPanel.h"
#include "practice/CoursePanel.h"
#include "practice/ProgressDialog.h"
#include "history/HistoryDialog.h"
#include "history/WeakSet.h"
#include "widgets/Chart.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <ctime>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using keyquill::Alphabet;

// One letter per character of a line of the marks: its background, '.'
// for none, S for a substitution, D for a miss, I for an extra character,
// F for a group of the frame (heard, not scored).
QString backgrounds(const QTextEdit *marks, int line)
{
    // A format covers a run of neighbouring characters, so a fragment's one code is repeated for
    // its length: three extra characters in one blue run give "III". A line number past the end
    // yields an invalid block and so an empty string, which fails the caller's comparison instead
    // of crashing.
    QString codes;
    const QTextBlock block = marks->document()->findBlockByNumber(line);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        QChar code = QLatin1Char('.');
        // An unset background has to be told apart from a coloured one first: the brush returned
        // for an unset property is black, and its name would fall through to '?'. The names
        // compared below are lower case because QColor::name() writes them so, and '?' matches no
        // expected pattern, so an unknown colour fails the test.
        if (format.hasProperty(QTextFormat::BackgroundBrush)) {
            const QString colour = format.background().color().name();
            code = colour == QLatin1String("#ff9e9e")   ? QLatin1Char('S')
                   : colour == QLatin1String("#ffd966") ? QLatin1Char('D')
                   : colour == QLatin1String("#9ec5ff") ? QLatin1Char('I')
                   : colour == QLatin1String("#dddddd") ? QLatin1Char('F')
                                                        : QLatin1Char('?');
        }
        codes += QString(it.fragment().length(), code);
    }
    return codes;
}

// A label's rich text as it reads.
QString plain(const QLabel *label)
{
    // Comparing the text as read keeps the tests from depending on the tags the label uses.
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
}

// The defaults turn up again in what the panel stores: the letters with code 10 are expected in
// the record as "Буквы 10". The list may be empty, which gives a key of no groups, and a caller
// may change the returned text before handing it on, as the Russian test does.
keyquill::PracticeText englishText(std::vector<std::string> groups)
{
    keyquill::PracticeText text;
    text.Groups = std::move(groups);
    text.Choice.Alphabet = Alphabet::English;
    text.Choice.CharSet = keyquill::CharSet::Letters;
    text.SetCode = 10;
    text.Set = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return text;
}

// Passed to CheckPanel as a function, not as a value. Its 18/12/700 differ from the 20/12/650 seen
// in the fixture's own records, so a stored 18/12/700 can only have come through the panel.
keyquill::MorseSettings sound()
{
    keyquill::MorseSettings settings;
    settings.Wpm = 18;
    settings.EffectiveWpm = 12;
    settings.ToneHz = 700;
    return settings;
}

// "Б 10/5; Ж 8/6" as tallies.
std::vector<keyquill::CharTally> tallies(const QString &items)
{
    // Splitting at a blank or a slash turns "Б 10/5" into Б, 10 and 5: ten sent, five right. Empty
    // parts between semicolons are skipped, so an empty string gives no tallies, but an item that
    // is there must have its three parts, since at() asserts on a missing one.
    std::vector<keyquill::CharTally> result;
    for (const QString &item : items.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(QRegularExpression(QStringLiteral("[ /]")));
        result.push_back(tally(parts.at(0).toUtf8().constData(), parts.at(1).toInt(), parts.at(2).toInt()));
    }
    // Cyrillic letters in a one-byte code page lie above 0x7F and are negative where char is
    // signed. Compared as plain char they would come before digits and Latin letters, hence the
    // casts.
    std::sort(result.begin(), result.end(), [](const auto &a, const auto &b) {
        return static_cast<unsigned char>(a.Char) < static_cast<unsigned char>(b.Char);
    });
    return result;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a partner ending
// in _data once for each of its rows. The tests share only the temporary folder and the file
// counter. They find widgets by object name, so renaming a widget in the panels breaks them, and
// many compare Russian wording letter by letter. A failed QVERIFY returns from its slot, so
// whatever has to be undone sits in scope guards or destructors.
class HistoryWidgetsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counted up before use, and shared with the CSV test for the names of its exports, so the
    // numbers in either series may have gaps. Every data row asks for a path of its own too, and
    // no row sees the checks of the one before.
    int m_files = 0;

    // A history file of its own for every test.
    QString freshPath() { return m_dir.filePath(QStringLiteral("history-%1.sqlite").arg(++m_files)); }

private slots:
    // Runs before the other slots. If the folder could not be made, the failure here stops the
    // rest from running at all.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        PrepareApplication();
    }

    // Follows one check from the keys typed to the stored record, then a second check of the
    // corrected copy. The test holds its own share of the store, so it reads back through the same
    // object the panel writes to.
    void checkMarksTheKeyUnderTheCopy()
    {
        auto history = std::make_shared<HistoryStore>(freshPath());
        CheckPanel panel(englishText({"ABCDE", "FGHIJ"}), sound, nullptr, history);
        // Each result the panel signals is gathered here, so that one click can be shown to bring
        // exactly one signal.
        std::vector<keyquill::ScoreResult> seen;
        connect(&panel, &CheckPanel::checked, [&](const keyquill::ScoreResult &r) { seen.push_back(r); });
        panel.resize(600, 500);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *copy = panel.findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        auto *check = panel.findChild<QPushButton *>(QStringLiteral("Check"));
        auto *result = panel.findChild<QWidget *>(QStringLiteral("Result"));
        auto *marks = panel.findChild<QTextEdit *>(QStringLiteral("Marks"));
        auto *summary = panel.findChild<QLabel *>(QStringLiteral("Summary"));
        auto *confusions = panel.findChild<QLabel *>(QStringLiteral("Confusions"));
        QVERIFY(copy && check && result && marks && summary && confusions);
        // Nothing of the key before the check.
        QVERIFY(!result->isVisible());
        QVERIFY(marks->toPlainText().isEmpty());

        // Lower case, over two lines: C taken for X, H missed, a group too many.
        QTest::keyClicks(copy, QStringLiteral("abxde fgij"));
        // The copy now ends its first line. A line break parts groups as a blank does: "klm" comes
        // out as a third group, after the two of the key.
        QTest::keyClick(copy, Qt::Key_Return);
        QTest::keyClicks(copy, QStringLiteral("klm"));
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(result->isVisible());
        // The sign-off is heard too: it stands in the key, grey and marked
        // as not scored.
        QCOMPARE(marks->toPlainText().split(QLatin1Char('\n')),
                 (QStringList{"Принято abxde fg ij                   klm",
                              "Ключ    ABCDE FGHIJ .SOFT BY QQ0QQ TU    ",
                              "          ^     -   ..... .. ..... .. +++"}));
        // The colour runs down a whole column, so the three lines share one pattern: eight cells
        // for the label, C against X in the third place of its group, the gap left for H in the
        // third place of the next, the sign-off in grey, and the three extra characters at the
        // end.
        for (int line = 0; line < 3; ++line)
            QCOMPARE(backgrounds(marks, line),
                     QStringLiteral("........" "..S.." "." "..D.." "." "FFFFF" "." "FF" "." "FFFFF" "." "FF" "." "III"));
        // Ten characters were sent; one wrong, one missed and three extra leave five, hence 50,0
        // %, with the decimal comma of the Russian interface. Extra characters count against the
        // learner, or eight right of ten would read as 80.
        QVERIFY2(summary->text().startsWith(QStringLiteral("Точность: 50,0 %.")), qPrintable(summary->text()));
        QCOMPARE(plain(confusions), QStringLiteral("Чаще всего спутаны (передано → принято): C → X (1)."));
        QCOMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen.back().Extra, 3);

        auto stored = history->Checks();
        QCOMPARE(stored.size(), std::size_t(1));
        // The reference points into the vector, which is filled anew after the second check below,
        // so it must not be used beyond that point.
        const CheckRecord &r = stored.front();
        // The 2 counts the groups of the key, not the three that were typed, and N10 leaves the
        // sign-off out of what was sent.
        QCOMPARE(QStringLiteral("%1 %2 %3 %4/%5/%6 N%7 S%8 D%9 I%10")
                     .arg(r.SetName).arg(*r.SetCode).arg(r.Groups).arg(r.Wpm).arg(r.EffectiveWpm).arg(r.ToneHz)
                     .arg(r.Score.Sent).arg(r.Score.Substituted).arg(r.Score.Missed).arg(r.Score.Extra),
                 QStringLiteral("Буквы 10 2 18/12/700 N10 S1 D1 I3"));

        // Corrected and checked again: the result is replaced, and the check
        // is kept beside the first as a later attempt.
        copy->setPlainText(QStringLiteral("ABCDE FGHIJ"));
        QTest::mouseClick(check, Qt::LeftButton);
        QCOMPARE(marks->toPlainText().split(QLatin1Char('\n')).value(1),
                 QStringLiteral("Ключ    ABCDE FGHIJ .SOFT BY QQ0QQ TU"));
        // Eight cells of label, five letters, a blank and five letters make 19 plain cells, then
        // comes the blank before the sign-off and the first grey cell. A right copy leaves the key
        // without a colour, while the sign-off stays marked.
        QVERIFY(backgrounds(marks, 1).startsWith(QString(19, QLatin1Char('.')) + QLatin1Char('.') + QLatin1Char('F')));
        QVERIFY(summary->text().startsWith(QStringLiteral("Точность: 100,0 %.")));
        QCOMPARE(plain(confusions), QStringLiteral("Спутанных знаков нет."));
        // Checks() gives the earlier check first, the reverse of the dialog's table, so front() is
        // the first attempt and back() the corrected one.
        stored = history->Checks();
        QCOMPARE(stored.size(), std::size_t(2));
        QCOMPARE(stored.front().Attempt, 1);
        QCOMPARE(stored.back().Score.Accuracy, 100.0);
        QCOMPARE(stored.back().Attempt, 2);
    }

    // Whatever is wrong with the history file, the check's result is shown,
    // the copy stays, the file stays as it was, and nothing waits or dies;
    // the history dialog says the same.
    void checkShowsItsResultWhatTheHistoryIs_data()
    {
        // The kind decides how the file is made: a number is written as the schema version of an
        // otherwise good history, "damaged" stands for bytes SQLite cannot read, and "fifo" for a
        // pipe. The message is only a part of what the panel shows.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("damaged") << "damaged" << "повреждён";
        QTest::newRow("schema version -1") << "-1" << "неизвестная схема -1";
        QTest::newRow("the lowest schema version") << "-2147483648" << "неизвестная схема -2147483648";
#ifndef _WIN32
        // Opening a pipe can block until something opens its other end, so a store that did not
        // look at the kind of file first could hang the check.
        QTest::newRow("a FIFO") << "fifo" << "это не обычный файл";
#endif
    }

    void checkShowsItsResultWhatTheHistoryIs()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString path = freshPath();
        // A database file starts with "SQLite format 3" and a zero byte, and the 2 here spoils
        // that. The length of 16 is given because a QByteArray made from the bare literal would
        // end at the zero byte.
        QByteArray before = QByteArray("SQLite format 2\0", 16) + QByteArray(4000, '\x7f');
        bool number = false;
        // Both version rows convert, down to the smallest int, -2147483648, while "damaged" and
        // "fifo" do not. The flag, not the value, is what tells the kinds apart.
        const int version = kind.toInt(&number);
        if (number) {
            // The store is a temporary and is gone at the end of the statement, before the version
            // is changed behind its back. The bytes are then read again, since this file has
            // nothing in common with the damaged ones prepared above.
            HistoryStore(path).Add(record(0, Alphabet::English, 50.0));
            QVERIFY(setUserVersion(path, version));
            before = readBytes(path);
        }
#ifndef _WIN32
        // The else reaches over the #endif: where there are pipes the test for a number is its
        // branch, and on Windows that test stands as a statement of its own. A line put between
        // them would change what the else belongs to.
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
#endif
        if (!number)
            QVERIFY(writeBytes(path, before));

        CheckPanel panel(englishText({"ABCDE"}), sound, nullptr, std::make_shared<HistoryStore>(path));
        panel.resize(600, 500);
        panel.show();
        auto *copy = panel.findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        copy->setPlainText(QStringLiteral("ABCDF"));
        QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("Check")), Qt::LeftButton);

        auto *marks = panel.findChild<QTextEdit *>(QStringLiteral("Marks"));
        QVERIFY(marks->isVisible());
        QCOMPARE(marks->toPlainText().section(QLatin1Char('\n'), 1, 1), QStringLiteral("Ключ    ABCDE .SOFT BY QQ0QQ TU"));
        QCOMPARE(copy->toPlainText(), QStringLiteral("ABCDF"));
        auto *shown = panel.findChild<QLabel *>(QStringLiteral("HistoryMessage"));
        QVERIFY(shown->isVisible());
        QVERIFY2(shown->text().contains(message) && shown->text().contains(QDir::toNativeSeparators(path)), qPrintable(shown->text()));

        QString inDialog;
        // The answer has to be in place before the click: a modal dialog opened by it runs its own
        // event loop and keeps the click from returning until reject() closes it. The text is
        // copied out here because the label may be gone afterwards.
        ModalAnswer<HistoryDialog> answer([&](HistoryDialog *dialog) {
            inDialog = dialog->findChild<QLabel *>(QStringLiteral("Message"))->text();
            dialog->reject();
        });
        QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("ShowHistory")), Qt::LeftButton);
        QVERIFY(answer.answered());
        QCOMPARE(inDialog, shown->text());

        // Reading a pipe would wait for a writer, so for that row only its kind is looked at. The
        // other files are compared byte for byte.
        if (kind == QLatin1String("fifo"))
            QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
        else
            QVERIFY(readBytes(path) == before);
    }

    // «в любой раскладке» is true: a Russian copy typed with the Latin
    // layout on scores as meant, says so, and brings no false confusions.
    void copyTypedInTheOtherLayoutScoresAsMeant()
    {
        // The groups are put in afterwards because they must be in the one-byte code page, as
        // elsewhere in the practice text, and the alphabet is changed with them. It is the
        // alphabet that makes the Latin typing below the wrong layout.
        keyquill::PracticeText text = englishText({});
        text.Groups = {keyquill::Utf8ToCp1251("ТОТМТ").value(), keyquill::Utf8ToCp1251("МОТОМ").value()};
        text.Choice.Alphabet = Alphabet::Russian;
        auto history = std::make_shared<HistoryStore>(freshPath());
        CheckPanel panel(text, sound, nullptr, history);
        panel.resize(600, 500);
        panel.show();
        auto *copy = panel.findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        QVERIFY(copy->placeholderText().contains(QStringLiteral("не в той раскладке")));
        // On a Russian keyboard n, j and v are the keys of т, о and м, so "njnvn vjnjv" reads as
        // ТОТМТ МОТОМ. The figure 2 in the summary counts groups read this way, not letters.
        QTest::keyClicks(copy, QStringLiteral("njnvn vjnjv"));
        QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("Check")), Qt::LeftButton);
        const QString summary = panel.findChild<QLabel *>(QStringLiteral("Summary"))->text();
        QVERIFY2(summary.startsWith(QStringLiteral("Точность: 100,0 %."))
                     && summary.contains(QStringLiteral("не в той раскладке и прочитанных по положению клавиш: 2.")),
                 qPrintable(summary));
        QVERIFY(history->Checks().front().Score.Confusions.empty());
    }

    // A learner who copies all that was heard, the tuning prefix and the
    // sign-off included, loses nothing for them, nor for leaving them out;
    // the key shows them, marked as not scored.
    void prefixAndSignOffAreHeardButNotScored_data()
    {
        // Both columns are glued straight onto the groups, so they bring their own blanks. The
        // last row also leaves out one VVV of the two, so a prefix copied in part must cost
        // nothing either.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("all that was heard") << "VVV VVV " << " .SOFT BY QQ0QQ TU";
        QTest::newRow("the groups only") << "" << "";
        QTest::newRow("the sign-off without its dot") << "VVV " << " SOFT BY QQ0QQ TU";
    }

    void prefixAndSignOffAreHeardButNotScored()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        std::vector<std::string> groups;
        // Fifty groups of five make the 250 characters expected as sent; prefix and sign-off add
        // nothing to that. Even numbers take KLMNO, which is why the key is expected to go on with
        // KLMNO after the prefix.
        for (int i = 0; i < 50; ++i)
            groups.push_back(i % 2 ? "ABCDE" : "KLMNO");
        keyquill::PracticeText text = englishText(groups).WithPrefix(true);
        CheckPanel panel(text, sound, nullptr, std::make_shared<HistoryStore>(freshPath()));
        panel.resize(700, 600);
        panel.show();
        QString copy;
        for (const std::string &g : groups)
            copy += QString::fromStdString(g) + QLatin1Char(' ');
        panel.findChild<QPlainTextEdit *>(QStringLiteral("Copy"))->setPlainText(before + copy.trimmed() + after);
        keyquill::ScoreResult seen;
        // Connected before the click, because a text of this length is scored within it: the
        // comparisons that follow read the result without waiting.
        connect(&panel, &CheckPanel::checked, [&](const keyquill::ScoreResult &r) { seen = r; });
        QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("Check")), Qt::LeftButton);
        QCOMPARE(seen.Sent, 250);
        QCOMPARE(seen.Extra, 0);
        QCOMPARE(seen.Accuracy, 100.0);
        auto *marks = panel.findChild<QTextEdit *>(QStringLiteral("Marks"));
        // The marks of a long text are written over a few turns of the loop.
        QTRY_VERIFY(marks->toPlainText().contains(QStringLiteral("QQ0QQ TU")));
        const QStringList lines = marks->toPlainText().split(QLatin1Char('\n'));
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("Ключ    VVV VVV KLMNO")), qPrintable(lines.value(1)));
        // The sign line starts with eight blanks, the width of the label, so the dots for "not
        // scored" stand exactly under VVV VVV.
        QVERIFY2(lines.value(2).startsWith(QStringLiteral("        ... ... ")), qPrintable(lines.value(2)));
    }

    // A megabyte pasted into the copy keeps its first 16 KB, as the command
    // line would take, and says so; scoring that much runs on a thread of
    // its own, and its marks are written a slice at a time, so the window
    // goes on meanwhile (keyquill_check_bench times it), and in the end
    // every column is there.
    void longCopyIsCutAndScoredOffTheInterfaceThread()
    {
        // 255 groups of five are the 1275 characters the summary names further down.
        std::vector<std::string> groups(255, "ABCDE");
        CheckPanel panel(englishText(groups), sound, nullptr, std::make_shared<HistoryStore>(freshPath()));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *copy = panel.findChild<QPlainTextEdit *>(QStringLiteral("Copy"));
        auto *message = panel.findChild<QLabel *>(QStringLiteral("CopyMessage"));
        auto *check = panel.findChild<QPushButton *>(QStringLiteral("Check"));
        auto *result = panel.findChild<QWidget *>(QStringLiteral("Result"));
        QVERIFY(!message->isVisible());

        QString pasted;
        for (int i = 0; pasted.size() < 1024 * 1024; ++i)
            pasted += QStringLiteral("ABCDE ");
        // The text goes through the clipboard and Ctrl+V so that the limit is tried on the path a
        // learner's paste takes. Six characters are added at a time until at least 1 048 576 are
        // there, far over the limit.
        QApplication::clipboard()->setText(QStringLiteral("ABCDE ") + pasted);
        copy->setFocus();
        QTest::keyClick(copy, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(copy->toPlainText().size(), CheckPanel::kMaxCopyChars);
        QVERIFY(copy->toPlainText().startsWith(QStringLiteral("ABCDE ABCDE")));
        QVERIFY(message->isVisible());
        // The limit is written with a no-break space between the thousands, so an ordinary blank
        // here would not match.
        QVERIFY2(message->text().contains(QStringLiteral("16\u00a0384")), qPrintable(message->text()));
        // At the limit, typing adds nothing: three more keys leave the length as it was.
        QTest::keyClicks(copy, QStringLiteral("XYZ"));
        QCOMPARE(copy->toPlainText().size(), CheckPanel::kMaxCopyChars);

        QTest::mouseClick(check, Qt::LeftButton);
        // The click has returned before the result: the scoring runs apart.
        QVERIFY(!result->isVisible());
        // The button stays off while the scoring runs, so a second check cannot be started on top
        // of the first, and it comes back with the result.
        QVERIFY(!check->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(result->isVisible(), 120000);
        QVERIFY(check->isEnabled());
        auto *summary = panel.findChild<QLabel *>(QStringLiteral("Summary"));
        QVERIFY2(summary->text().contains(QStringLiteral("Передано знаков: 1275; принято верно: 1275")),
                 qPrintable(summary->text()));
        // Every extra character has its sign under it once the marks are
        // written whole: the copy is nothing but ABCDE and spaces.
        keyquill::ScoreResult seen;
        // Connected only now, so what arrives is the second check. The panel may still show the
        // first result, which makes the signal, not the visible result, the thing to wait for.
        connect(&panel, &CheckPanel::checked, [&](const keyquill::ScoreResult &r) { seen = r; });
        QTest::mouseClick(check, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(seen.Sent == 1275, 120000);
        // The 16 384 characters kept hold 2730 whole groups and ABCD, 13 654 letters in all. Less
        // the 1275 that answer the key, some 12 379 are extra.
        QVERIFY(seen.Extra > 10000);
        auto *marks = panel.findChild<QTextEdit *>(QStringLiteral("Marks"));
        // The marks grow slice by slice, so the plus signs are counted again and again until they
        // reach the number the score gave.
        QTRY_COMPARE_WITH_TIMEOUT(marks->toPlainText().count(QLatin1Char('+')), seen.Extra, 60000);

        // Deleting the text makes room again.
        copy->clear();
        QVERIFY(!message->isVisible());
    }

    // A group longer than a line goes on in the next band, so that no line
    // is wider than the marks and nothing needs sideways scrolling; the
    // copy reads back whole from its rows.
    void groupLongerThanALineIsBrokenOverBands()
    {
        CheckPanel panel(englishText({"ABCDE", "FGHIJ"}), sound, nullptr, std::make_shared<HistoryStore>(freshPath()));
        panel.resize(600, 500);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // One group of 405 characters, the right ABCDE with 400 extra ones run into it, and then a
        // group that must still find its place in the key.
        const QString typed = QStringLiteral("ABCDE") + QString(400, QLatin1Char('X')) + QStringLiteral(" FGHIJ");
        panel.findChild<QPlainTextEdit *>(QStringLiteral("Copy"))->setPlainText(typed);
        QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("Check")), Qt::LeftButton);
        auto *marks = panel.findChild<QTextEdit *>(QStringLiteral("Marks"));
        // The widest line, once the marks are written at the width the
        // panel has when shown.
        const qreal advance = QFontMetricsF(marks->font()).horizontalAdvance(QLatin1Char('M'));
        // Worked out afresh at each poll, since the marks may be rewritten for another width.
        // Multiplying a line's length by the width of one M is right only for a font whose
        // characters are equally wide, which the columns need anyway.
        const auto widest = [&] {
            int most = 0;
            for (const QString &line : marks->toPlainText().split(QLatin1Char('\n')))
                most = std::max(most, int(line.size()));
            return most;
        };
        // Both conditions are needed: the end of the sign-off shows that the last band is written,
        // and the width that it was written for the window as it now is.
        QTRY_VERIFY(marks->toPlainText().contains(QStringLiteral("QQ0QQ TU"))
                    && widest() * advance < marks->viewport()->width());
        const QStringList lines = marks->toPlainText().split(QLatin1Char('\n'));
        QVERIFY(lines.size() > 12);
        QString copied;
        // A band is three lines, copy, key and signs, with a blank line after it, so the copy is
        // found in every fourth line. "Принято " has eight characters, and mid(8) takes off just
        // that label.
        for (int i = 0; i < lines.size(); i += 4) {
            QVERIFY2(lines.at(i).startsWith(QStringLiteral("Принято ")), qPrintable(lines.at(i)));
            copied += lines.at(i).mid(8);
        }
        // Blanks go from both sides, because the marks add some of their own where the copy has
        // nothing under the key. What is compared is that each typed letter is there once and in
        // order.
        QCOMPARE(copied.simplified().remove(QLatin1Char(' ')), QString(typed).remove(QLatin1Char(' ')));
        QCOMPARE(marks->toPlainText().count(QLatin1Char('+')), 400);
    }

    // A check that says nothing about the learner stays out of the history:
    // nothing typed, or nothing heard (playing stopped before a whole group).
    void emptyChecksAreNotStored_data()
    {
        // In the number column -1 stands for no limit on what was heard and 0 for playing stopped
        // before a whole group. -2 is a mark of this test alone: it asks for a key without groups
        // and reaches the panel as -1.
        QTest::addColumn<QString>("copy");
        QTest::addColumn<int>("heard");
        QTest::addColumn<QString>("why");
        QTest::newRow("nothing typed") << " \n " << -1 << "ничего не принято";
        QTest::newRow("no group heard") << "ABCDE" << 0 << "не прослушано ни одной группы";
        QTest::newRow("a text of no groups") << "ABCDE" << -2 << "не прослушано ни одной группы";
    }

    void emptyChecksAreNotStored()
    {
        QFETCH(QString, copy);
        QFETCH(int, heard);
        QFETCH(QString, why);
        auto history = std::make_shared<HistoryStore>(freshPath());
        CheckPanel panel(englishText(heard == -2 ? std::vector<std::string>{} : std::vector<std::string>{"ABCDE"}),
                         sound, nullptr, history);
        panel.SetHeardGroups(heard < 0 ? -1 : heard);
        panel.show();
        panel.findChild<QPlainTextEdit *>(QStringLiteral("Copy"))->setPlainText(copy);
        QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("Check")), Qt::LeftButton);
        // The result is shown all the same. Only the storing is left out, and the message gives
        // the reason.
        QVERIFY(panel.findChild<QWidget *>(QStringLiteral("Result"))->isVisible());
        auto *message = panel.findChild<QLabel *>(QStringLiteral("HistoryMessage"));
        QVERIFY2(message->isVisible() && message->text().contains(why), qPrintable(message->text()));
        QVERIFY(history->Checks().empty());
    }

    // Shows which view keeps to the alphabet: the accuracy chart and the table take in all three
    // checks, the English one included, while the character chart holds the Russian tallies only.
    void historyDialogDrawsTheHistory()
    {
        auto history = std::make_shared<HistoryStore>(freshPath());
        // Stored out of time order; one check of the other alphabet.
        history->Add(record(30, Alphabet::Russian, 70.0, tallies("А 10/9; Б 10/5")));
        history->Add(record(60, Alphabet::English, 90.0, tallies("Q 5/1")));
        history->Add(record(0, Alphabet::Russian, 40.0, tallies("В 6/6; Б 4/2")));
        HistoryDialog dialog(history, Alphabet::Russian);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // A record is made only for its time, so the expected points come from the same clock as
        // the stored ones: minute 0 is 2024-03-01 09:00 UTC, as the last row of the table shows.
        const auto at = [](int minutes) { return record(minutes, Alphabet::English, 0).When; };
        auto *accuracy = dialog.findChild<Chart *>(QStringLiteral("AccuracyChart"));
        QVERIFY(accuracy);
        QStringList points;
        for (const Chart::Point &p : accuracy->Points())
            points << QStringLiteral("%1 %2").arg(p.When.toMSecsSinceEpoch()).arg(p.Value);
        // Added as 30, 60 and 0 minutes, drawn as 0, 30 and 60: the order of time counts, not the
        // order of storing.
        QCOMPARE(points, (QStringList{QStringLiteral("%1 40").arg(at(0).toMSecsSinceEpoch()),
                                      QStringLiteral("%1 70").arg(at(30).toMSecsSinceEpoch()),
                                      QStringLiteral("%1 90").arg(at(60).toMSecsSinceEpoch())}));

        // The Russian characters, weakest first: Б 7 of 14, А 9 of 10, В 6 of 6.
        auto *chars = dialog.findChild<Chart *>(QStringLiteral("CharChart"));
        QVERIFY(chars);
        QStringList bars;
        for (const Chart::Bar &b : chars->Bars())
            bars << QStringLiteral("%1 %2").arg(b.Category).arg(b.Value);
        QCOMPARE(bars, (QStringList{"Б 50", "А 90", "В 100"}));
        // A screen reader hears the values as the table writes them.
        QVERIFY2(chars->accessibleDescription().contains(QStringLiteral("Б — 50,0 %; А — 90,0 %; В — 100,0 %")),
                 qPrintable(chars->accessibleDescription()));

        // The table: the latest check on top, its accuracy beside its date
        // and written as the check panel writes it.
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("Checks"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 3);
        const auto row = [&](int r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells << table->item(r, c)->text();
            return cells.join(QLatin1Char('|'));
        };
        // The accuracy is the one handed to record(), not worked out from the counts beside it: 10
        // sent, 1 wrong and 2 missed stand in both rows, next to 90,0 and 40,0.
        QCOMPARE(row(0), QStringLiteral("2024-03-01 10:00:00|90,0|Английский|Буквы|АБВГ|2|20|12|650|10|1|2|0"));
        QCOMPARE(row(2), QStringLiteral("2024-03-01 09:00:00|40,0|Русский|Буквы|АБВГ|2|20|12|650|10|1|2|0"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Точность, %"));
        // A Latin capital in a title, as in WPM or SNR, would fail here; the headings have to be
        // Russian throughout.
        for (int c = 0; c < table->columnCount(); ++c) {
            const QString title = table->horizontalHeaderItem(c)->text();
            QVERIFY2(!title.contains(QRegularExpression(QStringLiteral("[A-Z]"))), qPrintable(title));
        }
        QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("Message"))->isVisible());
    }

    // A hand-edited history: «История…» and «Прогресс…» pass over the rows
    // no program could write, say so beside the figures, and nothing in
    // them overflows (two answers of 2147483647 ms, a check whose right
    // characters would be 2147483647 + 2147483648).
    void handEditedRowsAreNotedWhereShown()
    {
        const QString path = freshPath();
        auto history = std::make_shared<HistoryStore>(path);
        history->Add(record(0, Alphabet::Russian, 70.0, tallies("А 10/7")));
        history->AddDrillAnswer(1, {QDateTime::currentDateTimeUtc(), 'K', true, 420});
        // Written straight into the file, past the store that would not make such rows. They are
        // one check and two answers, the very numbers that the dialogs must name as passed over.
        QVERIFY(rawExec(path, {"INSERT INTO checks (checked_at, alphabet, set_name, set_chars, group_count, wpm,"
                               " effective_wpm, tone_hz, sent, substituted, missed, extra, accuracy)"
                               " VALUES ('2024-03-01T10:00:00.000Z', 1, 'Буквы', 'АБ', 2, 20, 12, 650,"
                               " 2147483647, -2147483648, 0, 0, 50)",
                               "INSERT INTO drill_answers (learner_id, answered_at, ch, right, reaction_ms)"
                               " VALUES (1, '2026-12-01T18:00:01.000Z', 'M', 1, 2147483647)",
                               "INSERT INTO drill_answers (learner_id, answered_at, ch, right, reaction_ms)"
                               " VALUES (1, '2026-12-01T18:00:02.000Z', 'M', 1, 2147483647)"}));
        // Taken after the rows are put in, so the comparison at the end shows that neither dialog
        // repaired or removed anything while showing the file.
        const QByteArray bytes = readBytes(path);
        {
            HistoryDialog dialog(history, Alphabet::Russian);
            dialog.show();
            QCOMPARE(dialog.findChild<QTableWidget *>(QStringLiteral("Checks"))->rowCount(), 1);
            auto *message = dialog.findChild<QLabel *>(QStringLiteral("Message"));
            QVERIFY(message->isVisible());
            QVERIFY2(message->text().contains(QStringLiteral("Не показано")) && message->text().contains(": 1 проверка."),
                     qPrintable(message->text()));
        }
        {
            ProgressDialog progress(history, 1, QStringLiteral("Ученик 1"));
            const QString text = progress.findChild<QLabel *>(QStringLiteral("ProgressText"))->text();
            // The median names K alone, with its 420 ms: the answers for M count neither in it nor
            // as a character of their own. The 7 right characters likewise come from the one good
            // check.
            QVERIFY2(text.contains(QStringLiteral("(медиана верных ответов): K — 420 мс.")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral(": 1 проверка, 2 ответа тренировки знаков.")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("принято верно: 7 знаков")), qPrintable(text));
        }
        QVERIFY(readBytes(path) == bytes);
    }

    // A history of schema 1 on a read-only folder cannot be upgraded: it is
    // still viewed as it is, and what is shown at open says exactly that,
    // not that a check was not stored.
    void readOnlyOlderHistoryIsShownAsItIs()
    {
#ifdef _WIN32
        QSKIP("a folder cannot be made unwritable by its attributes on Windows");
#else
        QTemporaryDir dir;
        // A folder inside the temporary one, so that its rights can be taken away and given back
        // without touching the folder that has to be cleared at the end.
        const QString folder = dir.filePath(QStringLiteral("old"));
        const QString path = folder + QStringLiteral("/history.sqlite");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(QStringLiteral(KEYQUILL_HISTORY_DATA "/history-schema1.sqlite"), path));
        // A copy takes over the rights of its source, which may be read-only. The file itself is
        // made writable here, so what stands in the way is the folder, where SQLite has to create
        // its journal before it can change anything.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        const QByteArray bytes = readBytes(path);
        // Root, whom rights do not stop, gets a read-only mount of the
        // folder in a mount namespace of this thread's own.
        const QByteArray native = QFile::encodeName(folder);
        const bool root = ::geteuid() == 0;
        if (root) {
            // The order matters. The thread first leaves the shared mounts, then makes its own
            // private so that nothing spreads back, then binds the folder onto itself to have a
            // mount to change. Read-only takes a remount of its own, because a first bind ignores
            // that flag. Where any step is refused, the test is skipped.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0
                || ::mount(nullptr, native.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                QSKIP("no mount namespace here");
        } else {
            // The folder can still be listed and entered, but no file can be created in it.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        // Made after the temporary folder, so it runs before that folder is deleted, and also when
        // a check fails halfway. The store and the windows come later still and are gone by then,
        // so the folder is released with nothing open in it.
        const auto restore = qScopeGuard([&] {
            if (root)
                ::umount(native.constData());
            else
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        // The newest schema number is asked of the store, so raising it does not break this text;
        // the 1 belongs to the data file.
        const QString shownAsIt = QStringLiteral("История %1 в схеме 1 не обновлена до схемы %2: ")
                                      .arg(QDir::toNativeSeparators(path))
                                      .arg(HistoryStore::SchemaVersion());

        auto history = std::make_shared<HistoryStore>(path);
        CoursePanel panel(history);
        auto *problem = panel.findChild<QLabel *>(QStringLiteral("CourseProblem"));
        QVERIFY2(problem->text().startsWith(shownAsIt), qPrintable(problem->text()));
        QVERIFY(problem->text().contains(QStringLiteral("Она показана как есть")));
        auto *learners = panel.findChild<QComboBox *>(QStringLiteral("Learner"));
        QCOMPARE(learners->count(), 1);
        QCOMPARE(learners->itemText(0), QStringLiteral("Ученик 1"));

        // The last argument is the learner whose history is opened. There is no parent and no
        // function to train with.
        HistoryDialog dialog(history, Alphabet::Russian, nullptr, {}, 1);
        dialog.show();
        QCOMPARE(dialog.findChild<QTableWidget *>(QStringLiteral("Checks"))->rowCount(), 3);
        auto *message = dialog.findChild<QLabel *>(QStringLiteral("Message"));
        QVERIFY(message->isVisible());
        QVERIFY2(message->text().startsWith(shownAsIt), qPrintable(message->text()));
        QVERIFY2(!message->text().contains(QStringLiteral("не записана")), qPrintable(message->text()));
        QVERIFY(!dialog.findChild<Chart *>(QStringLiteral("CharChart"))->Bars().empty());

        // A check is refused for what it is, and the file stays.
        try {
            // Add() has to throw here; the next line is reached only if it did not. The message is
            // the general one for writing, unlike the one shown at opening.
            history->Add(record(0, Alphabet::Russian, 50.0));
            QFAIL("a check was stored in a read-only history");
        } catch (const HistoryError &error) {
            QVERIFY2(error.Message().startsWith(QStringLiteral("Ничего не записано в историю ")), qPrintable(error.Message()));
        }
        QVERIFY(readBytes(path) == bytes);
#endif
    }

    // «Прогресс…» counts what the learner did besides checks, and lists the
    // ladders started, by the names the course box gives them.
    void progressShowsEveryActivity()
    {
        auto history = std::make_shared<HistoryStore>(freshPath());
        const qint64 olga = history->AddLearner(QStringLiteral("Оля"));
        history->SetCourseLesson(olga, QStringLiteral("russian"), 3);
        history->SetCourseLesson(1, QStringLiteral("latin"), 7);  // another learner's
        // The expected sentence explains the first four figures: points, highest speed, right
        // answers and calls sent. The better run is the one of 1500 points, and it was added
        // second, so the first stored cannot pass for the best.
        history->AddCallRun(olga, {900, 24, 30, 50, 1700000000});
        history->AddCallRun(olga, {1500, 30, 41, 50, 1700000100});
        // The pairs are SNR and per cent right. 90 % lies between 95 at 8 and 75 at 6; on a
        // straight line that is 7.5, and the test below asks only that the figure start with +7.
        history->AddSnrTest(olga, {0, QDateTime(QDate(2026, 3, 3), QTime(12, 0)), 20, 15, 700, {{10, 100}, {8, 95}, {6, 75}}});
        ProgressDialog progress(history, olga, QStringLiteral("Оля"));
        const QString text = progress.findChild<QLabel *>(QStringLiteral("ProgressText"))->text();
        QVERIFY2(text.contains(QStringLiteral("Место в курсах: Кириллица, порядок Коха — урок 3 из 45.\n")), qPrintable(text));
        // Neither the other learner's course nor the keys under which courses are stored may show
        // in the text.
        QVERIFY2(!text.contains(QStringLiteral("Латиница")) && !text.contains(QStringLiteral("latin"))
                     && !text.contains(QStringLiteral("russian")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Позывные на скорость: 2 прогона; лучший — 1500 очков, до 30 WPM, "
                                              "верно 41 из 50.")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Тест SNR: 1 тест; последний (3 марта): точность ниже 90 % при SNR ниже +7")),
                 qPrintable(text));

        // «История…» has no checks of hers to show, and says where her runs are.
        HistoryDialog dialog(history, Alphabet::Russian, nullptr, {}, olga);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("Message"))->text(),
                 QStringLiteral("В истории пока нет проверок текста; есть 2 прогона позывных и 1 тест SNR — их итоги "
                                "в «Прогрессе…»."));

        // A learner with nothing done gets the sentence about the course, while the sections on
        // calls and SNR are left out instead of showing zeros.
        ProgressDialog nobody(history, history->AddLearner(QStringLiteral("Новичок")), QStringLiteral("Новичок"));
        const QString empty = nobody.findChild<QLabel *>(QStringLiteral("ProgressText"))->text();
        QVERIFY2(empty.contains(QStringLiteral("Курс пока не начат.")) && !empty.contains(QStringLiteral("Позывные"))
                     && !empty.contains(QStringLiteral("Тест SNR")),
                 qPrintable(empty));
    }

    // Checks heard through band conditions, whether a preset or settings of
    // the learner's own, are drawn apart from clean ones.
    void cleanAndNoisyCopyAreDrawnApart()
    {
        auto history = std::make_shared<HistoryStore>(freshPath());
        CheckRecord clean = record(0, Alphabet::Russian, 95.0);
        CheckRecord preset = record(10, Alphabet::Russian, 60.0);
        preset.Conditions = QStringLiteral("Помехи");
        CheckRecord custom = record(20, Alphabet::Russian, 70.0);
        custom.Conditions = QStringLiteral("snr=-3 qrm=1");
        CheckRecord later = record(30, Alphabet::Russian, 100.0);
        // The two kinds are stored in turn, clean, noisy, noisy, clean, so the lines come out
        // right only if each check is sorted by its conditions and not by its neighbours.
        for (const CheckRecord &r : {clean, preset, custom, later})
            history->Add(r);
        HistoryDialog dialog(history, Alphabet::Russian);
        auto *accuracy = dialog.findChild<Chart *>(QStringLiteral("AccuracyChart"));
        QVERIFY(accuracy);
        QStringList lines;
        for (const Chart::Series &series : accuracy->AllSeries()) {
            QStringList values;
            for (const Chart::Point &p : series.Points)
                values << QString::number(p.Value);
            lines << series.Name + QStringLiteral(": ") + values.join(QLatin1Char(' '));
        }
        // Any text in the conditions makes a check noisy, the name of a preset as well as raw
        // settings. Within a line the order of time stays: 95 before 100, 60 before 70.
        QCOMPARE(lines, (QStringList{"Чистый сигнал: 95 100", "С помехами: 60 70"}));
        QVERIFY2(accuracy->accessibleDescription().contains(QStringLiteral("С помехами: Значений: 2")),
                 qPrintable(accuracy->accessibleDescription()));
    }

    // The history is the learner's to tidy: a period limits the charts and
    // the table, and checks can be removed, after a question, whole.
    void periodsAndRemovingChecks()
    {
        auto history = std::make_shared<HistoryStore>(freshPath());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        std::vector<qint64> ids;
        // The checks are 40, 10 and 1 days old with accuracies of 60, 90 and 99. Each adds ten Б
        // sent and two taken for Д, and the ids are gathered oldest first.
        for (int daysAgo : {40, 10, 1}) {
            CheckRecord r = record(0, Alphabet::Russian, 100.0 - daysAgo, tallies("Б 10/5"), {confusion("Б", "Д", 2)});
            r.When = now.addDays(-daysAgo);
            ids.push_back(history->Add(r));
        }
        // Thirty days back leaves out the oldest check: two times ten sent. The confusions are
        // asked for without a start and take in three times two.
        QCOMPARE(history->CharTotals(Alphabet::Russian, now.addDays(-30)).front().Sent, 20);
        QCOMPARE(history->ConfusionTotals(Alphabet::Russian).front().Count, 6);

        HistoryDialog dialog(history, Alphabet::Russian);
        dialog.show();
        auto *period = dialog.findChild<QComboBox *>(QStringLiteral("Period"));
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("Checks"));
        auto *remove = dialog.findChild<QPushButton *>(QStringLiteral("Remove"));
        auto *accuracy = dialog.findChild<Chart *>(QStringLiteral("AccuracyChart"));
        QVERIFY(period && table && remove && accuracy);
        QCOMPARE(table->rowCount(), 3);
        // Each check's accuracy is 100 less its age in days.
        const int rows[] = {3, 2, 1, 3};
        // The chart's first point is the oldest check the period lets through. Choices 0 and 3
        // reach back past 40 days, choice 1 drops the check of that age, and choice 2 leaves only
        // yesterday's.
        const double oldest[] = {60.0, 90.0, 99.0, 60.0};
        for (int i = 0; i < 4; ++i) {
            period->setCurrentIndex(i);
            QCOMPARE(table->rowCount(), rows[i]);
            QCOMPARE(accuracy->Points().size(), std::size_t(rows[i]));
            QCOMPARE(accuracy->Points().front().Value, oldest[i]);
        }

        period->setCurrentIndex(0);
        QVERIFY(!remove->isEnabled());
        table->selectRow(0);  // the latest
        QVERIFY(remove->isEnabled());
        {
            // The buttons are found by their wording, so a changed label leaves the box without
            // its answer. The helper lives in a block of its own, and its answer is out of the way
            // before the second question comes up.
            auto keep = ModalAnswer<QMessageBox>([](QMessageBox *box) {
                for (QAbstractButton *b : box->buttons()) {
                    if (b->text() == QStringLiteral("Не удалять"))
                        b->click();
                }
            });
            remove->click();
            QVERIFY(keep.answered());
        }
        QCOMPARE(history->Checks().size(), std::size_t(3));
        {
            QString question;
            auto confirm = ModalAnswer<QMessageBox>([&](QMessageBox *box) {
                question = box->text();
                for (QAbstractButton *b : box->buttons()) {
                    if (b->text() == QStringLiteral("Удалить"))
                        b->click();
                }
            });
            remove->click();
            QVERIFY(confirm.answered());
            // The number in brackets is how many checks are to go, one for the one selected row.
            QVERIFY2(question.contains(QStringLiteral("(1)")), qPrintable(question));
        }
        const auto left = history->Checks();
        QCOMPARE(left.size(), std::size_t(2));
        // Row 0 was the latest check, one day old. With it gone the last one left is the second
        // added, ten days old, and its two confusions have gone from the total as well: 6 becomes
        // 4.
        QCOMPARE(left.back().Id, ids[1]);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(history->ConfusionTotals(Alphabet::Russian).front().Count, 4);
    }

    // Years of checks open as a page: the table holds the latest 200 and
    // takes the older ones as it is scrolled to its end, down to the first
    // check; the chart draws the means of 500 stretches of time, in time
    // order, with every check in one of them.
    void longHistoryOpensAPage()
    {
        const QString path = freshPath();
        // A check every 12 hours makes 619 gaps, or 309.5 days. Starting 400 days back, the last
        // one still lies about 90 days in the past, so none is dated in the future.
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
        {
            // The store that fills the file is closed by the end of this block; the dialog opens
            // the file through another one, as a later start of the program would.
            HistoryStore store(path);
            for (int i = 0; i < 620; ++i) {
                CheckRecord r = record(0, Alphabet::Russian, i % 2 ? 100.0 : 50.0);
                r.When = start.addSecs(i * 3600LL * 12);
                r.Groups = i;  // tells the rows apart
                store.Add(r);
            }
        }
        HistoryDialog dialog(std::make_shared<HistoryStore>(path), Alphabet::Russian);
        dialog.resize(700, 500);
        dialog.show();
        // The table has to be on the tab in view: hidden, it would not be laid out, and its scroll
        // bar would have no range to move through.
        dialog.findChild<QTabWidget *>(QStringLiteral("Tabs"))->setCurrentIndex(2);
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("Checks"));
        QCOMPARE(table->rowCount(), 200);
        // Looked up by its heading, so a new column in the table does not shift the test; -1 means
        // there is no such heading.
        const auto groupsColumn = [&] {
            for (int c = 0; c < table->columnCount(); ++c) {
                if (table->horizontalHeaderItem(c)->text() == QStringLiteral("Групп"))
                    return c;
            }
            return -1;
        };
        const int groups = groupsColumn();
        QCOMPARE(table->item(0, groups)->text(), QStringLiteral("619"));
        int end = 0;
        for (const int rows : {400, 600, 620}) {
            // Scrolled to the end once the table has laid out what it holds.
            QTRY_VERIFY(table->verticalScrollBar()->maximum() > end);
            // The old end is kept so that the next turn can wait for a longer range. Setting the
            // bar before the new rows are laid out would stop short of the true end and load
            // nothing.
            end = table->verticalScrollBar()->maximum();
            table->verticalScrollBar()->setValue(end);
            QCOMPARE(table->rowCount(), rows);
        }
        QTRY_VERIFY(table->verticalScrollBar()->maximum() > end);
        // At the end of a table that holds everything, another scroll must add no rows.
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        QCOMPARE(table->rowCount(), 620);
        // The group numbers run down from 619 to 0 without a gap, so the pages neither overlapped
        // nor skipped a check where they meet.
        for (int row = 0; row < table->rowCount(); ++row)
            QCOMPARE(table->item(row, groups)->text(), QString::number(619 - row));

        auto *accuracy = dialog.findChild<Chart *>(QStringLiteral("AccuracyChart"));
        const std::vector<Chart::Point> &points = accuracy->Points();
        // 309.5 days in 500 stretches makes about 14.9 hours each, longer than the 12 hours
        // between checks, so few if any stretches are empty and the points come near 500.
        QVERIFY(points.size() <= 500 && points.size() > 400);
        QVERIFY(std::is_sorted(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.When < b.When; }));
        QVERIFY(points.front().When >= start && points.back().When <= start.addSecs(619 * 3600LL * 12));
        double sum = 0;
        for (const Chart::Point &p : points) {
            QVERIFY(p.Value >= 50.0 && p.Value <= 100.0);
            sum += p.Value;
        }
        // A stretch with one check gives 50 or 100, one with a check of each kind 75. The mean of
        // such means need not be exactly 75, so it is only held between 60 and 90.
        QVERIFY(sum / static_cast<double>(points.size()) > 60.0 && sum / static_cast<double>(points.size()) < 90.0);
    }

    void exportWritesCsv_data()
    {
        QTest::addColumn<QByteArray>("before");  // empty: no file there
        // The texts are those of the standard buttons untranslated, with the ampersand of their
        // shortcut. A row without a file has no question and so no answer.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("new file") << QByteArray() << QString() << true;
        QTest::newRow("replacing refused") << QByteArray("old\n") << "&No" << false;
        QTest::newRow("replacing accepted") << QByteArray("old\n") << "&Yes" << true;
    }

    void exportWritesCsv()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, answer);
        QFETCH(bool, written);
        auto history = std::make_shared<HistoryStore>(freshPath());
        history->Add(record(0, Alphabet::Russian, 72.5, tallies("5 4/4; А 6/5"), {confusion("А", "Я", 1)}));
        const QString path = m_dir.filePath(QStringLiteral("export-%1.csv").arg(++m_files));
        if (!before.isEmpty())
            QVERIFY(writeBytes(path, before));
        HistoryDialog dialog(history, Alphabet::Russian);
        dialog.show();

        // accept() is protected in QFileDialog but public in QDialog, so it is called through the
        // base class; being virtual, it still runs the file dialog's own version.
        ModalAnswer<QFileDialog> save([&](QFileDialog *d) {
            d->selectFile(path);
            static_cast<QDialog *>(d)->accept();
        });
        // Both answers are ready before the click, because the question about replacing can come
        // up while the file dialog is still being accepted. The last argument is short for the row
        // in which no question should appear.
        ModalAnswer<QMessageBox> confirm([&](QMessageBox *box) {
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == answer)
                    b->click();
            }
        }, before.isEmpty() ? 500 : 10000);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Export")), Qt::LeftButton);
        QVERIFY(save.answered());
        QCOMPARE(confirm.answered(), !before.isEmpty());

        // A refusal must leave the old bytes as they were; otherwise the file holds exactly what
        // CsvBytes makes of the stored checks, with nothing of the old content left.
        QCOMPARE(readBytes(path), written ? HistoryDialog::CsvBytes(history->Checks()) : before);
    }

    // The same rounding as the check panel (31 of 35 is 88,5 there), and
    // the separators the locale's spreadsheets expect.
    void csvFollowsTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QByteArray>("csv");
        // With a comma between the fields, the four titles that contain a comma themselves have to
        // stand in quotes.
        const QByteArray header = "Дата и время,Алфавит,Набор,Знаки набора,Групп,\"Скорость знаков, слов/мин\","
                                  "\"Эффективная скорость, слов/мин\",\"Тон, Гц\",Передано знаков,Другой знак,"
                                  "Пропущено,Лишних,\"Точность, %\",Знаки (передано/верно),"
                                  "Спутаны (передано>принято:раз)\r\n";
        // The file begins with the UTF-8 byte order mark, by which spreadsheets recognise the
        // encoding, and its lines end in CR LF.
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates)
                                 << QByteArray("\xEF\xBB\xBF" + header
                                               + "2024-03-01 09:00:00,Русский,Буквы,АБВГ,2,20,12,650,10,1,2,0,88.5,"
                                                 "5:4/4 А:6/5,А>Я:1\r\n");
        QByteArray russianHeader = header;
        // Turning every comma into a semicolon also spoils the four titles with a comma inside.
        // They are put right one by one and lose their quotes, since a comma no longer separates
        // anything.
        russianHeader.replace(',', ';').replace("\"Скорость знаков; слов/мин\"", "Скорость знаков, слов/мин");
        russianHeader.replace("\"Эффективная скорость; слов/мин\"", "Эффективная скорость, слов/мин");
        russianHeader.replace("\"Тон; Гц\"", "Тон, Гц").replace("\"Точность; %\"", "Точность, %");
        QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia)
                                 << QByteArray("\xEF\xBB\xBF" + russianHeader
                                               + "2024-03-01 09:00:00;Русский;Буквы;АБВГ;2;20;12;650;10;1;2;0;88,5;"
                                                 "5:4/4 А:6/5;А>Я:1\r\n");
    }

    void csvFollowsTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QByteArray, csv);
        // 31 of 35 is 88.571…, which is cut to 88.5; rounding to the nearest tenth would give
        // 88.6.
        CheckRecord r = record(0, Alphabet::Russian, 100.0 * 31 / 35, tallies("5 4/4; А 6/5"), {confusion("А", "Я", 1)});
        QCOMPARE(QString::fromUtf8(HistoryDialog::CsvBytes({r}, locale)), QString::fromUtf8(csv));
    }

    void pickWeakCharacters_data()
    {
        // The number is cast to the alphabet: 0 for English, 1 for Russian.
        QTest::addColumn<int>("alphabet");
        QTest::addColumn<QString>("totals");
        QTest::addColumn<QString>("confused");  // "Ш>Ч 5; ..."
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("message");  // a part of it
        // Four sends are too few to judge a character and five are enough, as В with 5/4 shows
        // further down. Those below the limit are left out of the average as well: 38 right of 45
        // is the 84 %, while Д with its 4/0 would pull it to 78.
        QTest::newRow("too little history") << 1 << "А 4/0; Б 3/3" << "" << "" << "пока мало истории";
        QTest::newRow("nothing weak") << 1 << "А 5/5; Б 9/9; В 2/0" << "" << "" << "Слабых знаков нет";
        // А at 90 % is above the average of 84 %: no weakness to train.
        QTest::newRow("below the average only, weakest first, the weaker half thrice")
            << 1 << "А 10/9; Б 10/5; В 5/4; Г 20/20; Д 4/0" << "" << "БББВВ" << "";
        // Both stand at 50 %, which is the average too, and are still taken, so a character need
        // not lie under the average to be weak. B comes first with 20 sends against 10. One of two
        // is the weaker half and is written three times, the other twice.
        QTest::newRow("equally weak: more sends first") << 0 << "A 10/5; B 20/10" << "" << "BBBAA" << "";
        // 129 right of 150 is 86 %, so A to F, from 0 to 80 %, are the weak ones and G at 90 % is
        // not. The three weakest stand three times, the other three twice.
        QTest::newRow("at most six")
            << 0 << "A 5/0; B 5/1; C 5/2; D 5/3; E 10/7; F 10/8; G 10/9; H 100/99" << ""
            << "AAABBBCCCDDEEFF" << "";
        // Only A, 5 and ? count: 22 right of 30 is 73 %, and A alone is under it. A single
        // character belongs to the weaker half and so is written three times.
        QTest::newRow("Cyrillic left out of English") << 0 << "А 10/0; A 10/5; 5 10/8; ? 10/9" << ""
                                                     << "AAA" << "";
        QTest::newRow("Latin left out of Russian") << 1 << "A 10/0; Ж 10/5; Б 10/10" << "" << "ЖЖЖ" << "";
        // A confused pair is practised together: Ш is mostly taken for Ч.
        QTest::newRow("with what it is taken for")
            << 1 << "Ш 10/4; Ч 10/9; Ж 10/10; Б 10/10" << "Ш>Щ 1; Ш>Ч 5; Ж>Х 2" << "ШШШЧЧ" << "";
        // W is no Russian character and cannot join the set, however often it was typed for Ш, so
        // Ш is practised alone.
        QTest::newRow("a stand-in of the other alphabet is left out")
            << 1 << "Ш 10/4; Ж 10/10" << "Ш>W 5" << "ШШШ" << "";
    }

    void pickWeakCharacters()
    {
        QFETCH(int, alphabet);
        QFETCH(QString, totals);
        QFETCH(QString, confused);
        QFETCH(QString, set);
        QFETCH(QString, message);
        std::vector<keyquill::Confusion> confusions;
        // "Ш>Ч 5" splits into the character sent, the one taken for it and how often. An empty
        // column gives no confusions.
        for (const QString &item : confused.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList parts = item.trimmed().split(QRegularExpression(QStringLiteral("[> ]")));
            confusions.push_back(confusion(parts.at(0).toUtf8().constData(), parts.at(1).toUtf8().constData(),
                                           parts.at(2).toInt()));
        }
        const WeakSet weak = PickWeakCharacters(tallies(totals), static_cast<Alphabet>(alphabet), confusions);
        QCOMPARE(weak.Characters, set);
        // An empty column demands an empty message, so a set that is found must not come with an
        // excuse.
        QVERIFY2(message.isEmpty() ? weak.Message.isEmpty() : weak.Message.contains(message),
                 qPrintable(weak.Message));
    }

    void trainWeakFillsTheCustomSet_data()
    {
        QTest::addColumn<QString>("totals");
        QTest::addColumn<QString>("set");  // empty: too little history
        // Щ has only three sends and is left out. Of the other 28, 20 were right, 71 %, and Б at
        // 50 and Ж at 62.5 lie below that: the weaker three times, the other twice.
        QTest::newRow("weak characters") << "А 10/10; Б 10/5; Ж 8/5; Щ 3/0" << "БББЖЖ";
        QTest::newRow("too little history") << "Б 4/0" << "";
    }

    void trainWeakFillsTheCustomSet()
    {
        QFETCH(QString, totals);
        QFETCH(QString, set);
        auto history = std::make_shared<HistoryStore>(freshPath());
        history->Add(record(0, Alphabet::Russian, 60.0, tallies(totals)));

        MainFrmFixture f;
        f.open();
        // Set up before the window is checked, so it is closed even when that check fails. The
        // dialogs are declared later and are therefore destroyed before the guard runs.
        const auto closeWindow = qScopeGuard([&] { f.close(); });
        QVERIFY(f.ready());
        // The history opens over the listening dialog, which the window owns
        // and which hands the characters on to it.
        QDialog listening(f.frm.get());
        QStringList trained;
        // The function stands in for the listening dialog: it notes what it was given and passes
        // it on to the main window, which shows that the characters arrive once and unchanged.
        HistoryDialog dialog(history, Alphabet::Russian, &listening, [&](const QString &characters) {
            trained << characters;
            f.frm->TrainCustomSet(characters);
            return true;
        });
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("TrainWeak")), Qt::LeftButton);
        const QString message = dialog.findChild<QLabel *>(QStringLiteral("TrainMessage"))->text();

        if (set.isEmpty()) {
            QVERIFY2(message.contains(QStringLiteral("пока мало истории")), qPrintable(message));
            QVERIFY(trained.isEmpty());
            // With too little history the window must be as it was at the start: the box not
            // ticked, no lesson chosen, the field hidden and empty.
            QVERIFY(!f.CheckBox1->isChecked());
            QCOMPARE(f.RadioGroup3->itemIndex(), -1);
            QVERIFY(f.Edit1->isHidden() && f.Edit1->text().isEmpty());
            return;
        }
        QVERIFY2(message.contains(set), qPrintable(message));
        QCOMPARE(trained, QStringList{set});
        QVERIFY(f.CheckBox1->isChecked());
        QVERIFY(!f.RadioGroup2->isEnabled());
        QCOMPARE(f.RadioGroup3->itemIndex(), keyquill::kCustomLesson);
        // isHidden() asks about the field's own state. isVisible() would also depend on whether
        // its parents are on the screen.
        QVERIFY(!f.Edit1->isHidden());
        QCOMPARE(f.Edit1->text(), set);

        // Generate takes it from there.
        dialog.close();
        f.click(f.Button1);
        const keyquill::PracticeText drawn = f.frm->Drawn();
        // The set keeps its repeats, БББЖЖ and not БЖ, on the way through the field into the drawn
        // text.
        QCOMPARE(QString::fromStdString(keyquill::Cp1251ToUtf8(drawn.Set)), set);
        QCOMPARE(drawn.Groups.size(), std::size_t(50));
        for (const std::string &group : drawn.Groups) {
            // The groups hold one byte per character, so they are compared with the one-byte codes
            // of the two letters.
            for (char c : group)
                QVERIFY(c == ansi("Б") || c == ansi("Ж"));
        }
    }
};

// Written out instead of using Qt Test's macro, because the time zone has to be set before the
// application exists and before any time is turned into local time. The expected tables and CSV
// lines, such as 09:00:00 for minute 0, rest on it.
int main(int argc, char *argv[])
{
    // The table and the file show local time; here it is UTC.
    qputenv("TZ", "UTC");
    // Makes the C library read the variable just set; otherwise it could go on with a zone it had
    // taken up earlier.
    tzset();
    QApplication app(argc, argv);
    HistoryWidgetsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HistoryWidgetsTest.moc"
