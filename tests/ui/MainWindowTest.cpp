// The main window's design and the interplay of its options.
#include "MainFrmFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionButton>

using Rect = QRect;

static const QStringList kLatItems = {"EISH5", "TMO0", "AUV4", "NDB6",
                                      "KXRP",  "FLYQC", "WJ1GZ", "Другие"};
static const QStringList kRusItems = {"ЕИСХ5", "ТМО0",  "АУЖ4",  "НДБ6",
                                      "КЬРП",  "ФЛЫЩЦ", "ВЙ1ГЗ", "Другие"};

// The name of the option control that a focused widget belongs to.
static QString controlOf(QWidget *widget, QWidget *window)
{
    while (widget && widget->parentWidget() != window)
        widget = widget->parentWidget();
    return widget ? widget->objectName() : QString();
}

// The width a control has for its caption.
static int captionRoom(QWidget *control)
{
    QStyle *style = control->style();
    if (auto *check = qobject_cast<QCheckBox *>(control)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, check).width();
    }
    if (qobject_cast<QPushButton *>(control))
        return control->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control);
    return control->contentsRect().width();
}

class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // The invariants every option handler keeps.
    static void checkInvariants(const MainFrmFixture &f)
    {
        if (!f.CheckBox1->isChecked()) {
            QVERIFY(f.RadioGroup2->isEnabled());
            QVERIFY(!f.RadioGroup3->isEnabled());
            QCOMPARE(f.RadioGroup3->itemIndex(), -1);
            QVERIFY(f.Edit1->isHidden());
        } else {
            QVERIFY(!f.RadioGroup2->isEnabled());
            QVERIFY(f.RadioGroup3->isEnabled());
        }
        QCOMPARE(f.Edit1->isVisible(), f.RadioGroup3->itemIndex() == 7);
        QCOMPARE(f.RadioGroup3->items(), f.RadioGroup1->itemIndex() == 0 ? kLatItems : kRusItems);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(f.RadioGroup3->button(i)->text(), f.RadioGroup3->items().at(i));
    }

private slots:
    void windowDesign()
    {
        MainFrmFixture f;
        QVERIFY(f.ready());
        QCOMPARE(f.frm->windowTitle(), QStringLiteral("Keyquill by QQ0QQ"));
        QCOMPARE(f.frm->size(), QSize(369, 329));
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
        QVERIFY(!f.Button3->isEnabled());
        QVERIFY(!f.CheckBox1->isChecked());
        QVERIFY(!f.CheckBox2->isChecked());
        QVERIFY(f.BitBtn1->text().isEmpty());
        QVERIFY(!f.BitBtn1->icon().isNull());
        QVERIFY(!f.StatusBar1->isSizeGripEnabled());
        checkInvariants(f);

        // Hints go to the status bar only.
        for (QWidget *widget : f.frm->findChildren<QWidget *>())
            QVERIFY2(widget->toolTip().isEmpty(), qPrintable(widget->objectName()));
    }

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
        MainFrmFixture f;
        QVERIFY(f.ready());
        QWidget *control = f.frm->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget(), f.frm.get());
        if (place.width() < 0)
            QCOMPARE(control->pos(), place.topLeft());
        else
            QCOMPARE(control->geometry(), place);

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
        MainFrmFixture f;
        QVERIFY(f.ready());
        for (int i = 0; i < 8; ++i) {
            const QRect cell = f.RadioGroup3->button(i)->geometry();
            const QRect first = f.RadioGroup3->button(i % 4)->geometry();
            QVERIFY(f.RadioGroup3->rect().contains(cell));
            if (i >= 4) {
                QCOMPARE(cell.top(), first.top());
                QVERIFY(cell.left() >= first.right());
            } else if (i > 0) {
                QCOMPARE(cell.left(), f.RadioGroup3->button(0)->geometry().left());
                QVERIFY(cell.top() > f.RadioGroup3->button(i - 1)->geometry().bottom());
            }
        }
    }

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
        MainFrmFixture f;
        QVERIFY(f.ready());
        if (customSet) {
            f.click(f.CheckBox1);
            f.click(f.RadioGroup3->button(7));
            f.click(f.RadioGroup1->button(1));
        }
        f.RadioGroup1->button(f.RadioGroup1->itemIndex())->setFocus();
        QStringList visited = {controlOf(QApplication::focusWidget(), f.frm.get())};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << controlOf(QApplication::focusWidget(), f.frm.get());
        }
        QCOMPARE(visited, order);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
