// Generate, Save and Exit, with the save dialog, the overwrite question and
// the error box answered through their real widgets.
#include "tests/ui/MainFrmFixture.h"
#include "tests/ui/ModalAnswer.h"

#include "core/Cp1251.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>

#include <set>

namespace {

// What a modal box showed, kept to be checked once it has closed.
struct BoxSeen
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
};

struct DialogSeen
{
    QString title;
    QStringList filters;
    QString suffix;
    QString folder;
    bool asksOverwrite = true;
};

// Types name into the save dialog and presses Enter; an empty name cancels.
ModalAnswer<QFileDialog> answerSaveDialog(const QString &name, DialogSeen *seen = nullptr)
{
    return ModalAnswer<QFileDialog>([=](QFileDialog *dialog) {
        if (seen) {
            *seen = {dialog->windowTitle(), dialog->nameFilters(), dialog->defaultSuffix(),
                     dialog->directory().absolutePath(),
                     !dialog->testOption(QFileDialog::DontConfirmOverwrite)};
        }
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (name.isEmpty() || !edit) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// Answers a message box by clicking the button with that caption, or by
// Escape when the caption is empty.
ModalAnswer<QMessageBox> answerBox(const QString &button, BoxSeen *seen)
{
    return ModalAnswer<QMessageBox>([=](QMessageBox *box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            seen->buttons << b->text();
        seen->defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen->escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        if (button.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == button) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        box->reject();
    });
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray ansi(const QString &text)
{
    return QByteArray::fromStdString(keyquill::Utf8ToCp1251(text.toStdString()).value());
}

// Types text into the custom set field as a keyboard would.
void type(QWidget *widget, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, c, Qt::NoModifier);
}

void chooseCustomSet(MainFrmFixture &f, int alphabet, const QString &text)
{
    MainFrmFixture::click(f.RadioGroup1->button(alphabet));
    MainFrmFixture::click(f.CheckBox1);
    MainFrmFixture::click(f.RadioGroup3->button(7));
    type(f.Edit1, text);
}

}  // namespace

class CommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void generateDrawsFromTheChosenSet_data()
    {
        QTest::addColumn<int>("alphabet");
        QTest::addColumn<int>("charSet");
        QTest::addColumn<int>("lesson");  // -2: lesson mode off
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("set");  // empty: every entry stays empty
        QTest::newRow("English letters") << 0 << 0 << -2 << "" << "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        QTest::newRow("Russian digits") << 1 << 1 << -2 << "" << "0123456789";
        QTest::newRow("Russian letters")
            << 1 << 0 << -2 << "" << "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЬЭЮЯ";
        QTest::newRow("English lesson 3") << 0 << 2 << 3 << "" << "NDB6";
        QTest::newRow("Russian lesson 2") << 1 << 0 << 2 << "" << "АУЖ4";
        QTest::newRow("custom set") << 1 << 0 << 7 << "абв1?" << "АБВ1?";
        QTest::newRow("lesson mode, no lesson") << 0 << 0 << -1 << "" << "";
        QTest::newRow("empty custom set") << 0 << 0 << 7 << "" << "";
    }

    void generateDrawsFromTheChosenSet()
    {
        QFETCH(int, alphabet);
        QFETCH(int, charSet);
        QFETCH(int, lesson);
        QFETCH(QString, custom);
        QFETCH(QString, set);
        MainFrmFixture f;
        QVERIFY(f.ready());
        f.click(f.RadioGroup1->button(alphabet));
        f.click(f.RadioGroup2->button(charSet));
        if (lesson > -2)
            f.click(f.CheckBox1);
        if (lesson >= 0)
            f.click(f.RadioGroup3->button(lesson));
        type(f.Edit1, custom);

        QVERIFY(!f.Button3->isEnabled());
        f.click(f.Button1);
        QVERIFY(f.Button3->isEnabled());
        QCOMPARE(f.frm->DrawnCount(), 250);
        const keyquill::PracticeText text = f.frm->Drawn();
        QCOMPARE(int(text.Groups.size()), 50);

        std::set<char> drawn;
        for (const std::string &group : text.Groups) {
            QCOMPARE(int(group.size()), set.isEmpty() ? 0 : 5);
            drawn.insert(group.begin(), group.end());
        }
        std::set<char> expected;
        for (char c : ansi(set))
            expected.insert(c);
        // 250 draws from a small set miss none of its characters.
        if (set.size() <= 10)
            QVERIFY(drawn == expected);
        else
            QVERIFY(std::includes(expected.begin(), expected.end(), drawn.begin(), drawn.end()));
    }

    void generateReplacesTheText()
    {
        MainFrmFixture f;
        QVERIFY(f.ready());
        f.click(f.Button1);
        f.GroupCount->setValue(3);
        f.click(f.Button1);
        QVERIFY(f.Button3->isEnabled());
        QCOMPARE(f.frm->DrawnCount(), 15);
        QCOMPARE(int(f.frm->Drawn().Groups.size()), 3);
    }

    void saveDialogSettings()
    {
        MainFrmFixture f;
        QVERIFY(f.ready());
        f.click(f.Button1);
        DialogSeen seen;
        auto dialog = answerSaveDialog(QString(), &seen);
        f.click(f.Button3);
        QVERIFY(dialog.answered());
        QCOMPARE(seen.title, QStringLiteral("Сохранить текст"));
        QCOMPARE(seen.filters, QStringList{"Текстовый файл (*.txt)"});
        QCOMPARE(seen.suffix, QStringLiteral("txt"));
        QCOMPARE(seen.folder, QCoreApplication::applicationDirPath());
        QVERIFY(!seen.asksOverwrite);
    }

    void saveStates_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("typed");    // empty: the dialog is cancelled
        QTest::addColumn<QString>("answer");   // to the overwrite box; empty: Escape
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("saveEnabled");
        QTest::newRow("dialog cancelled") << false << "" << "" << false << false;
        QTest::newRow("new file, no extension typed") << false << "lesson" << "" << true << false;
        QTest::newRow("new file") << false << "lesson.txt" << "" << true << false;
        QTest::newRow("replace: Yes") << true << "lesson" << "&Yes" << true << false;
        QTest::newRow("replace: No") << true << "lesson.txt" << "&No" << false << true;
        QTest::newRow("replace: Cancel") << true << "lesson.txt" << "Cancel" << false << true;
        QTest::newRow("replace: Escape") << true << "lesson" << "" << false << true;
    }

    void saveStates()
    {
        QFETCH(bool, exists);
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(bool, written);
        QFETCH(bool, saveEnabled);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lesson.txt"));
        if (exists) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old text, longer than a training text of no groups");
        }
        const QByteArray before = readFile(path);

        MainFrmFixture f;
        QVERIFY(f.ready());
        f.GroupCount->setValue(0);
        f.click(f.Button1);

        BoxSeen box;
        auto dialog = answerSaveDialog(typed.isEmpty() ? typed : dir.filePath(typed));
        auto confirmation = answerBox(answer, &box);
        f.click(f.Button3);

        QVERIFY(dialog.answered());
        QCOMPARE(confirmation.answered(), exists && !typed.isEmpty());
        QCOMPARE(readFile(path), written ? QByteArray(".SOFT BY QQ0QQ TU") : before);
        QCOMPARE(f.Button3->isEnabled(), saveEnabled);
        if (confirmation.answered()) {
            QCOMPARE(box.title, QStringLiteral("Confirm"));
            QCOMPARE(box.text, QStringLiteral("Файл lesson.txt уже существует!\nЗаменить?"));
            QCOMPARE(box.icon, QMessageBox::Question);
            box.buttons.sort();
            QCOMPARE(box.buttons, QStringList({"&No", "&Yes", "Cancel"}));
            QCOMPARE(box.defaultButton, QStringLiteral("&Yes"));
            QCOMPARE(box.escapeButton, QStringLiteral("Cancel"));
        }
        if (!written)
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), exists ? 1 : 0);
    }

    void savedFileBytes()
    {
        QTemporaryDir dir;
        MainFrmFixture f;
        QVERIFY(f.ready());
        chooseCustomSet(f, 1, "ж");

        // Only the second of two texts is saved, and the prefix is chosen
        // after Generate, when the file is written.
        f.GroupCount->setValue(3);
        f.click(f.Button1);
        f.GroupCount->setValue(2);
        f.click(f.Button1);
        f.GroupCount->setValue(4);
        f.click(f.CheckBox2);
        auto first = answerSaveDialog(dir.filePath("a.txt"));
        f.click(f.Button3);
        QVERIFY(first.answered());
        QCOMPARE(readFile(dir.filePath("a.txt")),
                 QByteArray(" VVV   VVV  \xC6\xC6\xC6\xC6\xC6 \xC6\xC6\xC6\xC6\xC6 .SOFT BY QQ0QQ TU"));

        // An empty count field makes a text of no groups.
        f.click(f.CheckBox2);
        f.GroupCount->clear();
        f.click(f.Button1);
        auto second = answerSaveDialog(dir.filePath("b.txt"));
        f.click(f.Button3);
        QVERIFY(second.answered());
        QCOMPARE(readFile(dir.filePath("b.txt")), QByteArray(".SOFT BY QQ0QQ TU"));
    }

    void writeErrorShownAndSaveStaysEnabled()
    {
        QTemporaryDir dir;
        QFile plain(dir.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();

        MainFrmFixture f;
        QVERIFY(f.ready());
        f.click(f.Button1);
        BoxSeen box;
        auto failing = answerSaveDialog(dir.filePath("plain/out.txt"));
        auto errorBox = answerBox("OK", &box);
        f.click(f.Button3);
        QVERIFY(failing.answered());
        QVERIFY(errorBox.answered());
        QCOMPARE(box.title, QStringLiteral("Keyquill"));
        QCOMPARE(box.text, QStringLiteral("Invalid filename."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{"OK"});
        QVERIFY(f.frm->isVisible());
        QVERIFY(f.Button3->isEnabled());

        // The same text can still be saved under another name.
        auto retry = answerSaveDialog(dir.filePath("out.txt"));
        f.click(f.Button3);
        QVERIFY(retry.answered());
        QCOMPARE(readFile(dir.filePath("out.txt")).size(), 50 * 6 + 17);
        QVERIFY(!f.Button3->isEnabled());
    }

    void exitClosesTheWindow()
    {
        MainFrmFixture f;
        QVERIFY(f.ready());
        f.click(f.Button4);
        QTRY_VERIFY(!f.frm->isVisible());
    }
};

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
