// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The activities the practice dialog lists: each one a named, enabled
// button where it always stood, answering a click and its mnemonic in either
// keyboard layout with its own dialog.
#include "practice/Activities.h"
#include "practice/ListenDialog.h"
#include "tests/ui/ModalAnswer.h"
#include "ui/Application.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// How a control is known in the focus chain: its object name, or what a
// screen reader calls it.
QString known(QWidget *w)
{
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
        return w->objectName();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// The controls Tab walks through in window, in order.
QStringList tabChain(QWidget *window)
{
    QStringList chain;
    for (QWidget *w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->window() == window && !known(w).isEmpty())
            chain << known(w);
    }
    return chain;
}

// The key of letter in the other layout: Alt+G is Alt+П.
Qt::Key latinKeyOf(QChar letter)
{
    static const QString latin = QStringLiteral("QWERTYUIOP[]ASDFGHJKL;'ZXCVBNM,.`");
    static const QString russian = QStringLiteral("ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ");
    const qsizetype at = russian.indexOf(letter.toUpper());
    return at < 0 ? Qt::Key_unknown : static_cast<Qt::Key>(latin.at(at).unicode());
}

}  // namespace

class ActivitiesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The dialog reads and writes the user's settings and history.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        PrepareApplication();
    }

    // One row per activity: the dialog it opens, its mnemonic letter (none:
    // «Прогресс…» never had one) and the controls Tab reaches just before
    // and after it.
    void everyActivityOpensItsDialog_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("progress") << "ProgressDlg" << "" << "LearnerMenu" << "Drill";
        QTest::newRow("drill") << "DrillDlg" << "О" << "Progress" << "Course";
        QTest::newRow("callRun") << "CallRunDlg" << "Ь" << "Next" << "Wpm";
        QTest::newRow("history") << "HistoryDlg" << "И" << "Check" << "Marks";
        QTest::newRow("snrTest") << "SnrTestDlg" << "N" << "SaveSound" << "Закрыть";
    }

    void everyActivityOpensItsDialog()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, mnemonic);
        QFETCH(QString, before);
        QFETCH(QString, after);
        const Activity *activity = nullptr;
        for (const Activity &a : Activities()) {
            if (QLatin1String(a.Name) == QLatin1String(QTest::currentDataTag()))
                activity = &a;
        }
        QVERIFY2(activity, "not in the list of activities");

        keyquill::PracticeText text;
        text.Groups = {"PARIS", "QZXJK"};
        ListenDialog window(text);
        window.show();
        window.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &window);

        auto *button = window.findChild<QPushButton *>(activity->ObjectName);
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), activity->Caption);
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                 QString(activity->Caption).remove(QLatin1Char('&')));
        QCOMPARE(button->toolTip(), activity->ToolTip);
        QCOMPARE(mnemonic.isEmpty(), !activity->Caption.contains(QLatin1Char('&')));
        if (!mnemonic.isEmpty())
            QCOMPARE(activity->Caption.at(activity->Caption.indexOf(QLatin1Char('&')) + 1).toUpper(), mnemonic.at(0));

        const QStringList chain = tabChain(&window);
        const qsizetype at = chain.indexOf(activity->ObjectName);
        QVERIFY2(at > 0 && at + 1 < chain.size(), qPrintable(chain.join(QLatin1Char(' '))));
        QCOMPARE(chain.at(at - 1), before);
        QCOMPARE(chain.at(at + 1), after);

        // A click, and Alt with the letter as either layout sends it: the
        // Cyrillic letter itself, or the Latin key in its place.
        std::vector<std::pair<QString, std::function<void()>>> ways = {{QStringLiteral("click"), [button] { button->click(); }}};
        if (!mnemonic.isEmpty()) {
            const QChar letter = mnemonic.at(0);
            ways.push_back({QStringLiteral("Alt+%1").arg(letter), [&window, letter] {
                                // keyClick() knows only ASCII keys.
                                QTest::sendKeyEvent(QTest::Click, &window, static_cast<Qt::Key>(letter.unicode()),
                                                    QString(letter.toLower()), Qt::AltModifier);
                            }});
            if (letter.unicode() > 0x7f)
                ways.push_back({QStringLiteral("Alt+%1 in the Latin layout").arg(letter), [&window, letter] {
                                    QTest::keyClick(&window, latinKeyOf(letter), Qt::AltModifier);
                                }});
        }
        for (const auto &[way, open] : ways) {
            QString opened = QStringLiteral("(nothing)");
            ModalAnswer<QDialog> answer([&](QDialog *shown) {
                opened = shown->objectName();
                shown->reject();
            });
            open();
            QTRY_VERIFY2(answer.answered(), qPrintable(way));
            QVERIFY2(opened == dialog, qPrintable(way + QStringLiteral(": ") + opened));
            // Back in the dialog, as the learner is, for the next way.
            window.activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &window);
        }
    }

    // A new activity is one entry in the list: the table above has a row for
    // each, and each has a name of its own.
    void theTableCoversTheList()
    {
        std::set<std::string> names, objects;
        for (const Activity &a : Activities()) {
            QVERIFY2(names.insert(a.Name).second, a.Name);
            QVERIFY2(objects.insert(a.ObjectName.toStdString()).second, a.Name);
            QVERIFY(a.Open);
        }
        QCOMPARE(names, (std::set<std::string>{"progress", "drill", "callRun", "history", "snrTest"}));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(ActivitiesTest)
#include "ActivitiesTest.moc"
