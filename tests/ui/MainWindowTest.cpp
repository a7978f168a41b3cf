// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's design and the interplay of its options.
#include "tests/ui/Accessibility.h"
#include "tests/ui/MainFrmFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionButton>

using Rect = QRect;

// Lesson captions for the English alphabet, in item order. Both lists need the same length and
// meaning by position, since a switch of alphabet keeps the chosen index: item 2 is AUV4 here and
// АУЖ4 below. Item 7 is the custom set in both, the one that shows Edit1.
static const QStringList kLatItems = {"EISH5", "TMO0", "AUV4", "NDB6",
                                      "KXRP",  "FLYQC", "WJ1GZ", "Другие"};
// The letters are Cyrillic even where they look Latin, so ТМО0 here does not equal TMO0 above.
static const QStringList kRusItems = {"ЕИСХ5", "ТМО0",  "АУЖ4",  "НДБ6",
                                      "КЬРП",  "ФЛЫЩЦ", "ВЙ1ГЗ", "Другие"};

// The name of the option control that a focused widget belongs to.
static QString controlOf(QWidget *widget, QWidget *window)
{
    // Climbs until the widget is a direct child of the window, so a focused radio button gives the
    // name of its group. With no focus, or with the window itself, the climb ends at null and the
    // name is empty.
    while (widget && widget->parentWidget() != window)
        widget = widget->parentWidget();
    return widget ? widget->objectName() : QString();
}

// The width a control has for its caption.
static int captionRoom(QWidget *control)
{
    // The style decides how much of a control its indicator or margins take, so the room is asked
    // from it rather than fixed in pixels. Controls other than check boxes and push buttons offer
    // their whole contents rectangle.
    QStyle *style = control->style();
    if (auto *check = qobject_cast<QCheckBox *>(control)) {
        QStyleOptionButton option;
        // Copies the size, state and font of the real check box into the option; without it the
        // style would measure an empty rectangle.
        option.initFrom(check);
        option.text = check->text();
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, check).width();
    }
    if (qobject_cast<QPushButton *>(control))
        return control->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control);
    return control->contentsRect().width();
}

// Works the main window as a user would, by clicks, keys, paste, drop and mouse moves, and
// compares the controls with the expected design and state. The base class opens a new window
// before each data row, so a test starts from the defaults: English, letters, 50 groups, no lesson
// mode. Tests that change options call checkInvariants() after a step to see that the dependent
// controls followed. Functions ending in _data supply the rows for the test of the same name.
class MainWindowTest : public MainFrmTestCase
{
    Q_OBJECT

private:
    // The invariants every option handler keeps.
    void checkInvariants()
    {
        // CheckBox1 turns lesson mode on. Exactly one of RadioGroup2 and RadioGroup3 is enabled at
        // a time, and with the mode off no lesson may stay chosen. A failed check returns from
        // this helper only; the calling test goes on but still counts as failed.
        if (!f.CheckBox1->isChecked()) {
            QVERIFY(f.RadioGroup2->isEnabled());
            QVERIFY(!f.RadioGroup3->isEnabled());
            QCOMPARE(f.RadioGroup3->itemIndex(), -1);
            QVERIFY(f.Edit1->isHidden());
        } else {
            QVERIFY(!f.RadioGroup2->isEnabled());
            QVERIFY(f.RadioGroup3->isEnabled());
        }
        // Holds in both modes: the custom set field shows exactly when item 7 is chosen, and an
        // index of -1 or 0 to 6 hides it.
        QCOMPARE(f.Edit1->isVisible(), f.RadioGroup3->itemIndex() == 7);
        // The lesson list follows the alphabet even while it is disabled.
        QCOMPARE(f.RadioGroup3->items(), f.RadioGroup1->itemIndex() == 0 ? kLatItems : kRusItems);
        // The stored items and the captions on the buttons are separate things to read, so both
        // are checked for every lesson.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(f.RadioGroup3->button(i)->text(), f.RadioGroup3->items().at(i));
    }

private slots:
    // A screen reader names every control, the picture-only help button,
    // the caption-less lesson list and the custom set field included.
    void everyControlHasAnAccessibleName()
    {
        // Lesson mode with item 7 is needed first, because Edit1 is hidden otherwise and the test
        // wants it on screen when the names are collected.
        f.click(f.CheckBox1);
        f.click(f.RadioGroup3->button(7));
        QVERIFY(f.Edit1->isVisible());
        QCOMPARE(unnamedControls(f.frm.get()), QStringList());
        const auto name = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
        QCOMPARE(name(f.BitBtn1), QStringLiteral("Справка"));
        QCOMPARE(name(f.RadioGroup3), QStringLiteral("Урок"));
        QVERIFY(name(f.Edit1).contains(QStringLiteral("Другие")));
        QCOMPARE(name(f.GroupCount), QStringLiteral("Кол-во групп"));
    }

    void windowDesign()
    {
        QCOMPARE(f.frm->windowTitle(), QStringLiteral("Keyquill by QQ0QQ"));
        QCOMPARE(f.frm->size(), QSize(369, 329));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(f.frm->minimumSize(), f.frm->maximumSize());
        QVERIFY(!(f.frm->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.frm->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!f.frm->windowIcon().isNull());

        QCOMPARE(f.RadioGroup1->items(), QStringList({"Английский", "Русский"}));
        QCOMPARE(f.RadioGroup1->itemIndex(), 0);
        QCOMPARE(f.RadioGroup2->items(), QStringList({"Буквы", "Цифры", "Буквы+цифры"}));
        QCOMPARE(f.RadioGroup2->itemIndex(), 0);
        QCOMPARE(f.RadioGroup3->title(), QString());
        QCOMPARE(f.GroupCount->text(), QStringLiteral("50"));
        QVERIFY(f.GroupCount->font().bold());
        QCOMPARE(f.GroupCount->alignment(), Qt::AlignCenter);
        // Saving has nothing to work on before the first text; listenButtonAfterGenerate() finds
        // the same button reachable by Tab after one is generated.
        QVERIFY(!f.Button3->isEnabled());
        QVERIFY(!f.CheckBox1->isChecked());
        QVERIFY(!f.CheckBox2->isChecked());
        QVERIFY(f.BitBtn1->text().isEmpty());
        QVERIFY(!f.BitBtn1->icon().isNull());
        QVERIFY(!f.StatusBar1->isSizeGripEnabled());
        checkInvariants();

        // Hints go to the status bar only.
        for (QWidget *widget : f.frm->findChildren<QWidget *>())
            QVERIFY2(widget->toolTip().isEmpty(), qPrintable(widget->objectName()));
    }

    // Places are x, y, width and height in the window's own coordinates. The status bar, for
    // example, ends at 310 + 19 = 329, the window height that windowDesign() expects, so a change
    // of window size has to be made in both.
    void controlPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("caption");
        QTest::newRow("RadioGroup1") << "RadioGroup1" << Rect(6, 2, 147, 69) << "Алфавит";
        QTest::newRow("RadioGroup2") << "RadioGroup2" << Rect(6, 76, 147, 87) << "Набор символов";
        QTest::newRow("GroupCount") << "GroupCount" << Rect(72, 168, 81, 21) << "50";
        QTest::newRow("RadioGroup3") << "RadioGroup3" << Rect(170, 40, 185, 193) << "";
        QTest::newRow("Edit1") << "Edit1" << Rect(170, 242, 187, 21) << "";
        QTest::newRow("CheckBox1") << "CheckBox1" << Rect(172, 18, 97, 17) << "Выбрать";
        QTest::newRow("Button1") << "Button1" << Rect(6, 192, 147, 25) << "Генерировать текст";
        QTest::newRow("Button3") << "Button3" << Rect(6, 246, 147, 25) << "Сохранить текст";
        QTest::newRow("Button2") << "Button2" << Rect(160, 282, 123, 25) << "Прослушать…";
        QTest::newRow("Button4") << "Button4" << Rect(288, 282, 75, 25) << "Выход";
        QTest::newRow("BitBtn1") << "BitBtn1" << Rect(6, 280, 71, 25) << "";
        QTest::newRow("BitBtn2") << "BitBtn2" << Rect(82, 280, 71, 25) << "О прогр...";
        QTest::newRow("CheckBox2") << "CheckBox2" << Rect(6, 222, 147, 17) << "Настроечная последов.";
        QTest::newRow("Bevel1") << "Bevel1" << Rect(160, 8, 205, 263) << "";
        QTest::newRow("StatusBar1") << "StatusBar1" << Rect(0, 310, 369, 19) << "";
        // A label grows with its caption from its left edge.
        QTest::newRow("Label1") << "Label1" << Rect(4, 172, -1, -1) << "Кол-во групп";
    }

    void controlPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);
        QWidget *control = f.frm->findChild<QWidget *>(name);
        QVERIFY(control);
        // The places are relative to the parent, so they mean window coordinates only while each
        // control is a direct child of the window.
        QCOMPARE(control->parentWidget(), f.frm.get());
        // A negative width, as in the Label1 row, marks a control whose size depends on its
        // caption; only its top left corner is compared.
        if (place.width() < 0)
            QCOMPARE(control->pos(), place.topLeft());
        else
            QCOMPARE(control->geometry(), place);

        // Stays a null string for controls without a caption, such as Bevel1 and StatusBar1. Qt
        // treats null and empty strings as equal, so it matches their empty caption, and its width
        // of 0 fits any room.
        QString text;
        if (auto *group = qobject_cast<QGroupBox *>(control))
            text = group->title();
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            text = button->text();
        else if (auto *label = qobject_cast<QLabel *>(control))
            text = label->text();
        else if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
            text = spin->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            text = edit->text();
        QCOMPARE(text, caption);
        // A caption cut short by its control is as bad as a wrong one.
        QVERIFY(control->fontMetrics().horizontalAdvance(text) <= captionRoom(control));
    }

    void lessonsFillTwoColumnsTopToBottom()
    {
        // The lessons stand in two columns of four, and i % 4 gives the button in the left column
        // of the same row. Button 6 pairs with button 2: the same top, and further right.
        for (int i = 0; i < 8; ++i) {
            const QRect cell = f.RadioGroup3->button(i)->geometry();
            const QRect first = f.RadioGroup3->button(i % 4)->geometry();
            QVERIFY(f.RadioGroup3->rect().contains(cell));
            if (i >= 4) {
                QCOMPARE(cell.top(), first.top());
                QVERIFY(cell.left() >= first.right());
            } else if (i > 0) {
                // Within the left column, each button keeps the left edge of button 0 and starts
                // below the one before it.
                QCOMPARE(cell.left(), f.RadioGroup3->button(0)->geometry().left());
                QVERIFY(cell.top() > f.RadioGroup3->button(i - 1)->geometry().bottom());
            }
        }
    }

    void lessonModeKeepsOptionsConsistent()
    {

        f.click(f.CheckBox1);
        checkInvariants();
        QCOMPARE(f.RadioGroup3->itemIndex(), -1);  // nothing until the user picks

        // Choosing the custom set must also move the focus to Edit1, so that the user can type at
        // once.
        f.click(f.RadioGroup3->button(7));
        checkInvariants();
        QCOMPARE(QApplication::focusWidget(), f.Edit1);
        QTest::keyClicks(f.Edit1, "ab");

        // Lesson 3 hides the field, but its text must survive: back at item 7 it still reads AB,
        // the typed "ab" in capitals.
        f.click(f.RadioGroup3->button(3));
        checkInvariants();
        f.click(f.RadioGroup3->button(7));
        checkInvariants();
        QCOMPARE(f.Edit1->text(), QStringLiteral("AB"));

        // Leaving lesson mode clears the chosen lesson, which hides the field as well.
        f.click(f.CheckBox1);
        checkInvariants();
        f.click(f.CheckBox1);  // checking again brings back neither
        checkInvariants();
        QCOMPARE(f.RadioGroup3->itemIndex(), -1);
        QVERIFY(f.Edit1->isHidden());

        // Lesson mode is on again here, so this click falls on a disabled group and must change
        // nothing.
        f.click(f.RadioGroup2->button(2));
        checkInvariants();
    }

    void alphabetSwitchRelabelsLessons_data()
    {
        QTest::addColumn<int>("lesson");
        // The value -1 stands for lesson mode with no lesson picked, which a switch of alphabet
        // must not turn into a choice.
        QTest::newRow("no lesson") << -1;
        QTest::newRow("lesson 2") << 2;
        QTest::newRow("Другие") << 7;
    }

    void alphabetSwitchRelabelsLessons()
    {
        QFETCH(int, lesson);
        f.click(f.CheckBox1);
        if (lesson >= 0)
            f.click(f.RadioGroup3->button(lesson));
        if (lesson == 7)
            QTest::keyClicks(f.Edit1, "q1");

        // The window starts in English (0), so 1, 0, 1 changes the alphabet at each click, covers
        // both directions and ends in Russian, which the caption check for lesson 2 relies on.
        for (int alphabet : {1, 0, 1}) {
            f.click(f.RadioGroup1->button(alphabet));
            QCOMPARE(f.RadioGroup1->itemIndex(), alphabet);
            checkInvariants();
            QCOMPARE(f.RadioGroup3->itemIndex(), lesson);
            // Checks the buttons besides the index: relabelling may leave only the chosen one
            // checked, and none for -1.
            for (int i = 0; i < 8; ++i)
                QCOMPARE(f.RadioGroup3->button(i)->isChecked(), i == lesson);
            QVERIFY(f.RadioGroup3->isEnabled());
        }
        if (lesson == 2)
            QCOMPARE(f.RadioGroup3->button(2)->text(), QStringLiteral("АУЖ4"));
        if (lesson == 7) {
            QVERIFY(f.Edit1->isVisible());
            // The custom text is not translated with the captions: the Latin Q1 stays under the
            // Russian alphabet.
            QCOMPARE(f.Edit1->text(), QStringLiteral("Q1"));
            // The click gave the focus to the alphabet group; it has to come back to the custom
            // set field, possibly a little later, hence the wait.
            QTRY_COMPARE(QApplication::focusWidget(), f.Edit1);
        }
    }

    void alphabetSwitchOutsideLessonMode()
    {
        f.click(f.RadioGroup1->button(1));
        checkInvariants();
        QVERIFY(!f.RadioGroup3->isEnabled());
        // With lesson mode off, a new alphabet must not reset the choice of character set.
        QCOMPARE(f.RadioGroup2->itemIndex(), 0);
    }

    // The same filter has to hold however the text arrives. Letters turn into capitals, and the
    // comma, spaces and Ё in either case drop out: "abc,1" gives ABC1 and "жёЁя" gives ЖЯ. Of the
    // punctuation in these rows only the full stop, question mark and slash remain.
    void customSetKeepsOnlySignCharacters_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        QTest::newRow("typed") << "type" << "abc,1" << "ABC1";
        QTest::newRow("pasted") << "paste" << "abc,1" << "ABC1";
        QTest::newRow("dropped") << "drop" << "abc,1" << "ABC1";
        QTest::newRow("typed Cyrillic") << "type" << "жёЁя" << "ЖЯ";
        QTest::newRow("pasted punctuation")
            << "paste" << "x y;z\t.?/!-\"Ё\u00e9" << "XYZ.?/";
        QTest::newRow("dropped Cyrillic") << "drop" << "съ ё,ЭЮ" << "СЪЭЮ";
        // Backspace is an editing key when typed, never a character of a set.
        QTest::newRow("pasted backspace") << "paste" << "a\bb" << "AB";
        QTest::newRow("typed backspace as text") << "type" << "a\bb" << "AB";
        // A hex escape takes in every hex digit after it, so the letters after \x01 and \x1b are x
        // and z on purpose; an a or b there would become part of the escape.
        QTest::newRow("dropped control characters")
            << "drop" << "\x01x\x7f\r\ny\x1bz\u0085\u00a0" << "XYZ";
    }

    void customSetKeepsOnlySignCharacters()
    {
        QFETCH(QString, how);
        QFETCH(QString, input);
        QFETCH(QString, text);
        f.click(f.CheckBox1);
        f.click(f.RadioGroup3->button(7));
        // Keys and the paste shortcut act on the focused field, so the focus must have arrived
        // before the input starts.
        QTRY_COMPARE(QApplication::focusWidget(), f.Edit1);

        if (how == "type") {
            // keyClicks() knows only ASCII; a Cyrillic layout sends the letter as text.
            for (QChar c : input)
                QTest::sendKeyEvent(QTest::Click, f.Edit1, Qt::Key_unknown, c, Qt::NoModifier);
        } else if (how == "paste") {
            QApplication::clipboard()->setText(input);
            QTest::keySequence(f.Edit1, QKeySequence::Paste);
        } else {
            // The events keep only a pointer to this data, so it has to live until the drop is
            // handled; sendEvent() returns after that.
            QMimeData data;
            data.setText(input);
            const QPoint at = f.Edit1->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            // The order is that of a real drag: the field has to accept the enter and move events
            // before the drop makes sense.
            QApplication::sendEvent(f.Edit1, &enter);
            QApplication::sendEvent(f.Edit1, &move);
            QApplication::sendEvent(f.Edit1, &drop);
        }
        QCOMPARE(f.Edit1->text(), text);

        // Backspace still edits, and what is left is the custom set.
        QTest::keyClick(f.Edit1, Qt::Key_End);
        // The cursor was put at the end first, so this removes the last character: ABC1 becomes
        // ABC.
        QTest::keyClick(f.Edit1, Qt::Key_Backspace);
        QCOMPARE(f.Edit1->text(), text.chopped(1));
    }

    // The field limits input in two stages. While typing it refuses letters, spaces and a fourth
    // character, so "1a 2x" becomes 12. When the focus leaves it brings a number into 0 to 255, so
    // 300 becomes 255. Text that is no number, such as "7-" or nothing, stays as typed and counts
    // as 0.
    void groupCountField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");  // after the focus has left
        QTest::addColumn<int>("value");
        QTest::newRow("above the range") << "300" << "255" << 255;
        QTest::newRow("below the range") << "-5" << "0" << 0;
        QTest::newRow("at most three characters") << "1234" << "123" << 123;
        QTest::newRow("letters and spaces refused") << "1a 2x" << "12" << 12;
        QTest::newRow("plus sign") << "+7" << "+7" << 7;
        QTest::newRow("not a number") << "7-" << "7-" << 0;
        QTest::newRow("empty") << "" << "" << 0;
    }

    void groupCountField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, value);
        f.GroupCount->setFocus();
        QTRY_VERIFY(f.GroupCount->hasFocus());
        // Clears the default 50 first; otherwise the typed characters would join it and run into
        // the limit of three.
        f.GroupCount->selectAll();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        // Tab takes the focus away, which is what triggers the correction; the text is compared
        // only after that.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(!f.GroupCount->hasFocus());
        QCOMPARE(f.GroupCount->text(), shown);
        QCOMPARE(f.GroupCount->value(), value);

        f.Button1->click();
        // A group has five characters, so 255 groups draw 1275 and a count of 0 draws none.
        QCOMPARE(f.frm->DrawnCount(), value * 5);
    }

    void groupCountSteps()
    {
        f.GroupCount->setFocus();
        QTRY_VERIFY(f.GroupCount->hasFocus());
        // Starts from the default 50: one step up gives 51, two down give 49.
        QTest::keyClick(f.GroupCount, Qt::Key_Up);
        QCOMPARE(f.GroupCount->value(), 51);
        QTest::keyClick(f.GroupCount, Qt::Key_Down);
        QTest::keyClick(f.GroupCount, Qt::Key_Down);
        QCOMPARE(f.GroupCount->value(), 49);

        f.GroupCount->setValue(255);
        // A step beyond either end stays there: 255 does not wrap to 0, nor 0 to 255.
        QTest::keyClick(f.GroupCount, Qt::Key_Up);
        QCOMPARE(f.GroupCount->value(), 255);
        f.GroupCount->setValue(0);
        QTest::keyClick(f.GroupCount, Qt::Key_Down);
        QCOMPARE(f.GroupCount->text(), QStringLiteral("0"));

        // The spin buttons: the upper half steps up.
        QTest::mouseClick(f.GroupCount, Qt::LeftButton, {},
                          QPoint(f.GroupCount->width() - 4, 4));
        // The field stood at 0, so the click 4 pixels from its right and top edges has made
        // exactly one step.
        QCOMPARE(f.GroupCount->value(), 1);
    }

    void generateClampsTheCount()
    {
        f.GroupCount->setFocus();
        QTRY_VERIFY(f.GroupCount->hasFocus());
        // Typing replaces the selected 50, which leaves room for all three digits.
        f.GroupCount->selectAll();
        QTest::keyClicks(f.GroupCount, "999");
        // click() runs the command without taking the focus from the field,
        // so the field still holds 999.
        f.Button1->click();
        // The command limits the count for itself and leaves the field alone: 999 still shows, but
        // 255 groups, or 1275 characters, are drawn.
        QCOMPARE(f.GroupCount->text(), QStringLiteral("999"));
        QCOMPARE(f.frm->DrawnCount(), 255 * 5);
    }

    void hintsInStatusBar_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("item");  // a radio button of the group, or -1
        QTest::addColumn<QString>("hint");
        // The group and its radio buttons share one hint, so pointing at a button shows the same
        // text as pointing at the group around it.
        const QString charSet = "Выбор набора символов для генерации текста";
        QTest::newRow("RadioGroup2") << "RadioGroup2" << -1 << charSet;
        QTest::newRow("RadioGroup2 button") << "RadioGroup2" << 2 << charSet;
        QTest::newRow("RadioGroup1 button") << "RadioGroup1" << 1
                                            << "Переключение алфавита (РУС/ENG)";
        QTest::newRow("CheckBox1") << "CheckBox1" << -1 << "Выбрать набор символов из списка";
        QTest::newRow("BitBtn1") << "BitBtn1" << -1 << "Вызов справки";
        QTest::newRow("BitBtn2") << "BitBtn2" << -1 << "О программе";
        // Controls without a hint must clear the status bar rather than leave the previous hint in
        // it.
        QTest::newRow("Button1") << "Button1" << -1 << "";
        QTest::newRow("GroupCount") << "GroupCount" << -1 << "";
        QTest::newRow("RadioGroup3 button") << "RadioGroup3" << 5 << "";
    }

    void hintsInStatusBar()
    {
        QFETCH(QString, control);
        QFETCH(int, item);
        QFETCH(QString, hint);
        QWidget *target = f.frm->findChild<QWidget *>(control);
        // A row with an item number points at that button inside the group instead of the group
        // itself.
        if (item >= 0)
            target = qobject_cast<RadioGroup *>(target)->button(item);

        // Come from a control with another hint, so that an empty hint shows.
        QTest::mouseMove(f.BitBtn2->parentWidget(), QPoint(1, 1));
        QTest::mouseMove(f.CheckBox1);
        // Waits for the known hint first; an expected empty hint would otherwise match a status
        // bar that had not reacted yet.
        QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Выбрать набор символов из списка"));
        QTest::mouseMove(target, QPoint(8, target->height() / 2));
        QTRY_COMPARE(f.StatusBar1->currentMessage(), hint);
    }

    // The listening button waits for the first text; then it has its hint
    // and its place in the tab order, between Save and Exit.
    void listenButtonAfterGenerate()
    {
        QVERIFY(!f.Button2->isEnabled());
        f.click(f.Button1);
        QVERIFY(f.Button2->isEnabled());

        QTest::mouseMove(f.CheckBox1);
        QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Выбрать набор символов из списка"));
        QTest::mouseMove(f.Button2, QPoint(8, f.Button2->height() / 2));
        QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Прослушать текст и проверить приём"));

        // Starts from Button1, so three Tab presses pass Button3, Button2 and Button4. Before a
        // text exists the first two are skipped, as the rows of tabOrder_data() show.
        f.Button1->setFocus();
        QStringList visited;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << controlOf(QApplication::focusWidget(), f.frm.get());
        }
        QCOMPARE(visited, QStringList({"Button3", "Button2", "Button4"}));
    }

    // Each order lists the starting control first and ends with it again, to show that Tab comes
    // round. Disabled and hidden controls are absent: RadioGroup3 and Edit1 in the first row,
    // RadioGroup2 in the second, and the save and listening buttons in both, since no text is
    // generated.
    void tabOrder_data()
    {
        QTest::addColumn<bool>("customSet");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("start") << false
                               << QStringList{"RadioGroup1", "RadioGroup2", "GroupCount",
                                              "CheckBox1",   "Button1",     "Button4",
                                              "BitBtn1",     "BitBtn2",     "CheckBox2",
                                              "RadioGroup1"};
        // Relabelling the lesson list must not move it in the tab order.
        QTest::newRow("custom set, Russian")
            << true
            << QStringList{"RadioGroup1", "GroupCount", "RadioGroup3", "Edit1",
                           "CheckBox1",   "Button1",    "Button4",     "BitBtn1",
                           "BitBtn2",     "CheckBox2",  "RadioGroup1"};
    }

    void tabOrder()
    {
        QFETCH(bool, customSet);
        QFETCH(QStringList, order);
        if (customSet) {
            f.click(f.CheckBox1);
            f.click(f.RadioGroup3->button(7));
            // Comes last so that the lesson list is relabelled while it is in use, with its custom
            // set chosen.
            f.click(f.RadioGroup1->button(1));
        }
        // Starts on the checked button, so the first recorded name is RadioGroup1 in both rows.
        f.RadioGroup1->button(f.RadioGroup1->itemIndex())->setFocus();
        QStringList visited = {controlOf(QApplication::focusWidget(), f.frm.get())};
        // Begins at 1 because the starting control is already recorded: ten names take nine Tab
        // presses.
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << controlOf(QApplication::focusWidget(), f.frm.get());
        }
        QCOMPARE(visited, order);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
