// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Generate, Save and Exit, with the save dialog, the overwrite question and
// the error box answered through their real widgets.
#include "tests/ui/MainFrmFixture.h"
#include "tests/ui/ModalAnswer.h"

#include "widgets/SaveFileDialog.h"

#include "core/Cp1251.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <optional>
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

struct DialogLabels
{
    QString accept;
    QString reject;
    QString fileName;
    QString lookIn;
};

// Chooses path in the save dialog through the dialog's own interface and
// accepts it, as the Save button would: the dialog adds the default
// extension to a name without one. An empty path cancels with Escape.
ModalAnswer<QFileDialog> answerSaveDialog(const QString &path, DialogSeen *seen = nullptr,
                                          DialogLabels *labels = nullptr)
{
    return ModalAnswer<QFileDialog>([=](QFileDialog *dialog) {
        if (seen) {
            *seen = {dialog->windowTitle(), dialog->nameFilters(), dialog->defaultSuffix(),
                     dialog->directory().absolutePath(),
                     !dialog->testOption(QFileDialog::DontConfirmOverwrite)};
        }
        if (labels) {
            *labels = {dialog->labelText(QFileDialog::Accept),
                       dialog->labelText(QFileDialog::Reject),
                       dialog->labelText(QFileDialog::FileName),
                       dialog->labelText(QFileDialog::LookIn)};
        }
        if (path.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        dialog->selectFile(path);
        // QDialog's public accept(), which the file dialog overrides to
        // check the choice, as its Save button does.
        static_cast<QDialog *>(dialog)->accept();
        // A choice the dialog refused would leave it open and the test hanging.
        if (dialog->isVisible())
            dialog->reject();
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

// Sets an environment variable, or removes it, while it lives.
class EnvironmentVariable
{
public:
    EnvironmentVariable(const char *name, const std::optional<QByteArray> &value)
        : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~EnvironmentVariable() { m_old ? qputenv(m_name, *m_old) : qunsetenv(m_name); }

    EnvironmentVariable(const EnvironmentVariable &) = delete;
    EnvironmentVariable &operator=(const EnvironmentVariable &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_old;
};

#ifdef _WIN32
// Windows has no real user to give up: a folder's read-only attribute is
// what Qt reads there, and a test that finds the folder writable anyway
// says so and skips.
class RealUserNobody
{
};
#else
// Access rights are checked for the real user, and a test run by root
// would find every folder writable; while this lives, the real user of a
// root process is nobody. The effective user, and so every capability,
// stays as it was.
class RealUserNobody
{
public:
    RealUserNobody()
    {
        const passwd *nobody = getpwnam("nobody");
        if (getuid() == 0 && nobody)
            m_switched = setresuid(nobody->pw_uid, static_cast<uid_t>(-1), static_cast<uid_t>(-1)) == 0;
    }
    ~RealUserNobody()
    {
        if (m_switched && setresuid(0, static_cast<uid_t>(-1), static_cast<uid_t>(-1)) != 0)
            qFatal("cannot take back the real user id of root");
    }

    RealUserNobody(const RealUserNobody &) = delete;
    RealUserNobody &operator=(const RealUserNobody &) = delete;

private:
    bool m_switched = false;
};
#endif

}  // namespace

class CommandsTest : public MainFrmTestCase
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
        f.click(f.Button1);
        f.GroupCount->setValue(3);
        f.click(f.Button1);
        QVERIFY(f.Button3->isEnabled());
        QCOMPARE(f.frm->DrawnCount(), 15);
        QCOMPARE(int(f.frm->Drawn().Groups.size()), 3);
    }

    void saveDialogSettings()
    {
        f.click(f.Button1);
        DialogSeen seen;
        DialogLabels labels;
        auto dialog = answerSaveDialog(QString(), &seen, &labels);
        f.click(f.Button3);
        QVERIFY(dialog.answered());
        QCOMPARE(seen.title, QStringLiteral("Сохранить текст"));
        QCOMPARE(seen.filters, QStringList{"Текстовый файл (*.txt)"});
        QCOMPARE(seen.suffix, QStringLiteral("txt"));
        QCOMPARE(seen.folder, QCoreApplication::applicationDirPath());
        QVERIFY(!seen.asksOverwrite);
        // Qt's own texts of the dialog are in Russian, as the program is.
        QVERIFY(InstallQtTranslations());
        QCOMPARE(labels.accept, QStringLiteral("&Сохранить"));
        QCOMPARE(labels.reject, QStringLiteral("Отмена"));
        QCOMPARE(labels.fileName, QStringLiteral("&Имя файла:"));
        QCOMPARE(labels.lookIn, QStringLiteral("Перейти к:"));
    }

    void saveDialogStartFolder_data()
    {
        QTest::addColumn<QString>("initialDir");  // under the test's folder
        QTest::addColumn<bool>("writable");       // whether the user may write there
        QTest::addColumn<bool>("documents");      // whether ~/Documents exists
        QTest::addColumn<QString>("folder");      // where the dialog opens
        QTest::newRow("program's folder") << "bin/keyquill" << true << true << "bin";
        QTest::newRow("a folder itself") << "bin" << true << true << "bin";
        // An installed program's folder: a save there would only fail.
        QTest::newRow("read-only program's folder")
            << "bin/keyquill" << false << true << "home/Documents";
        QTest::newRow("read-only, no documents folder")
            << "bin/keyquill" << false << false << "home";
    }

    void saveDialogStartFolder()
    {
        QFETCH(QString, initialDir);
        QFETCH(bool, writable);
        QFETCH(bool, documents);
        QFETCH(QString, folder);
        QTemporaryDir top;
        const QDir dir(top.path());
        QVERIFY(dir.mkpath("bin") && dir.mkpath("home/.config"));
        if (documents)
            QVERIFY(dir.mkpath("home/Documents"));
        QFile program(dir.filePath("bin/keyquill"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.close();
        // Open to all, so that only the program's folder is closed to nobody
        // (who may have root's group as well).
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        for (const char *path : {"", "home", "home/Documents", "home/.config"})
            QFile::setPermissions(dir.filePath(path), open);
        // Opened again before the folder goes, so that any user can remove it.
        const auto reopen = qScopeGuard([&] { QFile::setPermissions(dir.filePath("bin"), open); });
        if (!writable)
            QVERIFY(QFile::setPermissions(dir.filePath("bin"), open & ~QFile::WriteOwner));
        // Where the documents folder is: $HOME/Documents with no user-dirs.dirs.
        EnvironmentVariable home("HOME", dir.filePath("home").toLocal8Bit());
        EnvironmentVariable config("XDG_CONFIG_HOME", dir.filePath("home/.config").toLocal8Bit());

        auto *saveDialog = f.frm->findChild<SaveFileDialog *>(QStringLiteral("SaveDialog"));
        QVERIFY(saveDialog);
        saveDialog->initialDir = dir.filePath(initialDir);
        f.click(f.Button1);
        DialogSeen seen;
        {
            std::optional<RealUserNobody> nobody;
            if (!writable) {
                nobody.emplace();
                if (QFileInfo(dir.filePath("bin")).isWritable())
                    QSKIP("this user may write into a read-only folder, and cannot give that up");
            }
            auto dialog = answerSaveDialog(QString(), &seen);
            f.click(f.Button3);
            QVERIFY(dialog.answered());
        }
        QCOMPARE(seen.folder, dir.filePath(folder));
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

        f.GroupCount->setValue(2);
        f.click(f.Button1);

        BoxSeen box;
        auto dialog = answerSaveDialog(typed.isEmpty() ? typed : dir.filePath(typed));
        auto confirmation = answerBox(answer, &box);
        f.click(f.Button3);

        QVERIFY(dialog.answered());
        QCOMPARE(confirmation.answered(), exists && !typed.isEmpty());
        QCOMPARE(readFile(path), written ? QByteArray("WEGRH DJKBL .SOFT BY QQ0QQ TU") : before);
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
        chooseCustomSet(f, 1, "жы1");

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
                 QByteArray(" VVV   VVV  1\xC6\xDB\xC6\xC6 \xC6\xC6" "1\xC6" "1 .SOFT BY QQ0QQ TU"));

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

    // Listening may be repeated: once there is a text, nothing but a new
    // window disables the button, unlike Save.
    void listenButtonStaysEnabledOnceThereIsAText()
    {
        f.click(f.CheckBox1);
        f.click(f.RadioGroup3->button(2));
        f.click(f.RadioGroup1->button(1));
        QVERIFY(!f.Button2->isEnabled());

        f.click(f.Button1);
        QVERIFY(f.Button2->isEnabled());
        QTemporaryDir dir;
        auto save = answerSaveDialog(dir.filePath("lesson.txt"));
        f.click(f.Button3);
        QVERIFY(save.answered());
        QVERIFY(!f.Button3->isEnabled());
        QVERIFY(f.Button2->isEnabled());

        auto cancelled = answerSaveDialog(QString());
        f.click(f.Button1);
        f.click(f.Button3);
        QVERIFY(cancelled.answered());
        QVERIFY(f.Button2->isEnabled());

        f.click(f.RadioGroup3->button(7));
        f.click(f.RadioGroup1->button(0));
        f.click(f.CheckBox1);
        f.click(f.RadioGroup2->button(1));
        QVERIFY(f.Button2->isEnabled());
        f.click(f.Button1);
        QVERIFY(f.Button2->isEnabled());
    }

    // Enter presses the button that has the focus, as Space does, in the
    // window and in the dialogs it opens; Enter elsewhere presses nothing.
    void enterPressesTheFocusedButton()
    {
        QTest::keyClick(f.GroupCount, Qt::Key_Return);
        QCOMPARE(f.frm->DrawnCount(), 0);
        f.Button1->setFocus();
        QTest::keyClick(f.Button1, Qt::Key_Return);
        QCOMPARE(f.frm->DrawnCount(), 250);
        f.GroupCount->setValue(3);
        QTest::keyClick(f.Button1, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(f.frm->DrawnCount(), 15);

        QTemporaryDir dir;
        auto save = answerSaveDialog(dir.filePath("enter.txt"));
        f.Button3->setFocus();
        QTest::keyClick(f.Button3, Qt::Key_Return);
        QVERIFY(save.answered());
        QCOMPARE(readFile(dir.filePath("enter.txt")).size(), 3 * 6 + 17);

    }

    void exitClosesTheWindow()
    {
        f.click(f.Button4);
        QTRY_VERIFY(!f.frm->isVisible());
    }
};

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
