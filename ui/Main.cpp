// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Main.h"

#include "settings/SettingsTable.h"

#include "widgets/Ansi.h"

#include "ui/About.h"
#include "widgets/Dialogs.h"
#include "ui/Help.h"
#include "ui/Pictures.h"
#include "ui/Place.h"
#include "ui/RadioGroup.h"
#include "widgets/SaveFileDialog.h"
#include "widgets/SaveService.h"
#include "ui/SpinEdit.h"


#include "core/Cp1251.h"
#include "core/SafeSave.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStatusTipEvent>
#include <QValidator>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

const QString kHelpFile = QStringLiteral("Tikolo.hlp");

QStringList lessonItems(keyquill::Alphabet alphabet)
{
    QStringList items;
    for (std::string_view group : keyquill::LessonGroups(alphabet))
        items << FromAnsi(group);
    items << FromAnsi(keyquill::CustomSetLabel);
    return items;
}

// Whether a character may stand in the custom set.
bool isSetChar(QChar c)
{
    const auto ansi = keyquill::CodePointToCp1251(c.unicode());
    return ansi && keyquill::IsCustomSetChar(*ansi);
}

// Edit1 is upper case and holds only characters of a set, whether the text
// is typed, pasted or dropped: a space, a comma or a control character taken
// from the clipboard would otherwise become a drawn "character". Each
// character goes through the field's key rule, Edit1KeyPress; Backspace is
// a key to it but never text, so it is not let in here.
class CustomSetValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        QString kept;
        int keptBeforeCursor = 0;
        for (int i = 0; i < input.size(); ++i) {
            QChar key = input.at(i);
            TMainFrm::Edit1KeyPress(key);
            if (key.isNull() || key == u'\b')
                continue;
            kept += key.toUpper();
            if (i < pos)
                ++keptBeforeCursor;
        }
        input = kept;
        pos = keptBeforeCursor;
        return Acceptable;
    }
};

}  // namespace

TMainFrm::TMainFrm(QWidget *parent, keyquill::SeedSource seedSource)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint),
      m_seedSource(std::move(seedSource))
{
    setObjectName(QStringLiteral("MainFrm"));
    setFixedSize(369, 329);
    setFont(DesignFont());
    setWindowIcon(ProgramIcon());
    move(screen()->availableGeometry().center() - rect().center());

    // First, so that the controls it frames lie above it.
    Bevel1 = place(new QFrame(this), "Bevel1", 160, 8, 205, 263);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    // The controls are created in their tab order. Their names, places,
    // sizes, captions and hints are the window's design and stay as they
    // are (docs/fixed.md); new controls go in free places only.
    RadioGroup1 = place(new RadioGroup(tr("Алфавит"), this), "RadioGroup1", 6, 2, 147, 69);
    RadioGroup1->setItems({tr("Английский"), tr("Русский")});
    RadioGroup1->setItemIndex(0);
    RadioGroup1->setStatusTip(tr("Переключение алфавита (РУС/ENG)"));

    RadioGroup2 = place(new RadioGroup(tr("Набор символов"), this), "RadioGroup2", 6, 76, 147, 87);
    RadioGroup2->setItems({tr("Буквы"), tr("Цифры"), tr("Буквы+цифры")});
    RadioGroup2->setItemIndex(0);
    RadioGroup2->setStatusTip(tr("Выбор набора символов для генерации текста"));

    GroupCount = place(new SpinEdit(this), "GroupCount", 72, 168, 81, 21);
    GroupCount->setRange(0, keyquill::kMaxGroups);
    GroupCount->setMaxLength(3);
    GroupCount->setAlignment(Qt::AlignCenter);
    QFont bold = font();
    bold.setBold(true);
    GroupCount->setFont(bold);
    QPalette blackOnWhite = GroupCount->palette();
    blackOnWhite.setColor(QPalette::Base, Qt::white);
    blackOnWhite.setColor(QPalette::Text, Qt::black);
    GroupCount->setPalette(blackOnWhite);

    RadioGroup3 = place(new RadioGroup(QString(), this), "RadioGroup3", 170, 40, 185, 193);
    RadioGroup3->setColumns(2);
    RadioGroup3->setItems(lessonItems(keyquill::Alphabet::English));
    RadioGroup3->setEnabled(false);

    Edit1 = place(new QLineEdit(this), "Edit1", 170, 242, 187, 21);
    Edit1->setValidator(new CustomSetValidator(Edit1));
    Edit1->hide();

    CheckBox1 = place(new QCheckBox(tr("Выбрать"), this), "CheckBox1", 172, 18, 97, 17);
    CheckBox1->setStatusTip(tr("Выбрать набор символов из списка"));

    Button1 = place(new QPushButton(tr("Генерировать текст"), this), "Button1", 6, 192, 147, 25);
    Button3 = place(new QPushButton(tr("Сохранить текст"), this), "Button3", 6, 246, 147, 25);
    Button3->setEnabled(false);
    Button2 = place(new QPushButton(tr("Прослушать…"), this), "Button2", 160, 282, 123, 25);
    Button2->setStatusTip(tr("Прослушать текст и проверить приём"));
    // A learner with a place in the course gets the next run of the lesson
    // at once; anyone else listens to a text drawn first.
    Button2->setEnabled(!CurrentLearnerCourse().isEmpty());
    Button4 = place(new QPushButton(tr("Выход"), this), "Button4", 288, 282, 75, 25);

    BitBtn1 = place(new QPushButton(this), "BitBtn1", 6, 280, 71, 25);
    BitBtn1->setIcon(GlyphIcon(HelpGlyph()));
    BitBtn1->setStatusTip(tr("Вызов справки"));
    BitBtn2 = place(new QPushButton(tr("О прогр..."), this), "BitBtn2", 82, 280, 71, 25);
    BitBtn2->setStatusTip(tr("О программе"));

    CheckBox2 = place(new QCheckBox(tr("Настроечная последов."), this), "CheckBox2", 6, 222, 147, 17);

    Label1 = place(new QLabel(tr("Кол-во групп"), this), "Label1", 4, 172, 65, 13);
    Label1->setBuddy(GroupCount);
    Label1->adjustSize();  // a label grows with its caption, from its left edge

    // Names for a screen reader where the design shows a picture, no
    // caption, or a caption cut short; hints become descriptions.
    BitBtn1->setAccessibleName(tr("Справка"));
    BitBtn2->setAccessibleName(tr("О программе"));
    RadioGroup3->setAccessibleName(tr("Урок"));
    Edit1->setAccessibleName(tr("Свой набор знаков (Другие)"));
    CheckBox2->setAccessibleName(tr("Настроечная последовательность VVV в начале текста"));
    for (QWidget *w : {static_cast<QWidget *>(RadioGroup1), static_cast<QWidget *>(RadioGroup2),
                       static_cast<QWidget *>(CheckBox1), static_cast<QWidget *>(BitBtn1)})
        w->setAccessibleDescription(w->statusTip());

    StatusBar1 = place(new QStatusBar(this), "StatusBar1", 0, 310, 369, 19);
    StatusBar1->setSizeGripEnabled(false);

    SaveDialog = new SaveFileDialog(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->title = tr("Сохранить текст");
    SaveDialog->filter = tr("Текстовый файл (*.txt)");
    SaveDialog->defaultExt = QStringLiteral("txt");

    connect(CheckBox1, &QCheckBox::toggled, this, &TMainFrm::CheckBox1Click);
    connect(RadioGroup1, &RadioGroup::clicked, this, &TMainFrm::RadioGroup1Click);
    connect(RadioGroup3, &RadioGroup::clicked, this, &TMainFrm::RadioGroup3Click);
    connect(Button1, &QPushButton::clicked, this, [this] { runCommand(&TMainFrm::Button1Click); });
    connect(Button3, &QPushButton::clicked, this, [this] { runCommand(&TMainFrm::Button3Click); });
    connect(Button2, &QPushButton::clicked, this, [this] { runCommand(&TMainFrm::Button2Click); });
    connect(Button4, &QPushButton::clicked, this, [this] { runCommand(&TMainFrm::Button4Click); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { runCommand(&TMainFrm::BitBtn1Click); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { runCommand(&TMainFrm::BitBtn2Click); });

    FormCreate();
}

void TMainFrm::FormCreate()
{
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" by QQ0QQ"));
    GroupCount->setValue(50);
    // The program's own file; the dialog opens in the folder that holds it.
    SaveDialog->initialDir = QCoreApplication::applicationFilePath();
    // Hints come to the status bar as Qt's status tips, through event().
}

bool TMainFrm::event(QEvent *event)
{
    // Qt sends the status tip of the control under the mouse, or of the
    // nearest enclosing control that has one, and an empty tip when the
    // mouse leaves it. No control has a tool tip, so nothing pops up.
    if (event->type() == QEvent::StatusTip) {
        StatusBar1Hint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QWidget::event(event);
}

void TMainFrm::StatusBar1Hint(const QString &hint)
{
    StatusBar1->showMessage(hint);
}

void TMainFrm::CheckBox1Click()
{
    if (CheckBox1->isChecked()) {
        RadioGroup2->setEnabled(false);
        RadioGroup3->setEnabled(true);
    } else {
        RadioGroup2->setEnabled(true);
        RadioGroup3->setItemIndex(-1);
        Edit1->hide();
        RadioGroup3->setEnabled(false);
    }
}

void TMainFrm::RadioGroup1Click()
{
    const int lesson = RadioGroup3->itemIndex();
    RadioGroup3->hide();
    for (int i = 0; i <= keyquill::kCustomLesson; ++i)
        RadioGroup3->deleteItem(0);
    const QStringList items = lessonItems(static_cast<keyquill::Alphabet>(RadioGroup1->itemIndex()));
    for (int i = 0; i < items.size(); ++i)
        RadioGroup3->insertItem(i, items.at(i));
    RadioGroup3->show();
    // Selecting the lesson again is a click of RadioGroup3: with "Другие"
    // the custom set field stays open and takes the focus.
    RadioGroup3->setItemIndex(lesson);
}

void TMainFrm::RadioGroup3Click()
{
    Edit1->hide();
    if (RadioGroup3->itemIndex() == keyquill::kCustomLesson) {
        Edit1->show();
        Edit1->setFocus();
    }
}

void TMainFrm::Edit1KeyPress(QChar &key)
{
    // Backspace is an editing key, not a character of the set.
    if (key != u'\b' && !isSetChar(key))
        key = QChar();
}

void TMainFrm::TrainCustomSet(const QString &characters)
{
    CheckBox1->setChecked(true);
    RadioGroup3->setItemIndex(keyquill::kCustomLesson);
    // Typed text passes the field's rule; text set here must pass it too.
    QString text = characters;
    int cursor = 0;
    Edit1->validator()->validate(text, cursor);
    Edit1->setText(text);
}

keyquill::SetChoice TMainFrm::Choice() const
{
    keyquill::SetChoice choice;
    choice.Alphabet = static_cast<keyquill::Alphabet>(RadioGroup1->itemIndex());
    choice.CharSet = static_cast<keyquill::CharSet>(RadioGroup2->itemIndex());
    choice.LessonMode = CheckBox1->isChecked();
    choice.Lesson = RadioGroup3->itemIndex();
    // Edit1 holds nothing that Windows-1251 lacks, so the conversion holds.
    choice.CustomText = ToAnsi(Edit1->text()).value_or(std::string());
    return choice;
}

keyquill::PracticeText TMainFrm::Drawn() const
{
    return m_drawn.WithPrefix(CheckBox2->isChecked());
}

void TMainFrm::WriteTextFile(const QString &fileName)
{
    keyquill::SaveFileReplacing(CorePath(fileName), Drawn().FileBytes());
}

void TMainFrm::Button1Click()
{
    // The field lets a user type 999 and leave it there until the focus goes.
    const int groups = std::clamp(GroupCount->value(), 0, keyquill::kMaxGroups);
    m_drawn = keyquill::DrawPracticeText(groups, Choice(), m_seedSource);
    Button3->setEnabled(true);
    // Unlike Save, listening may be repeated.
    Button2->setEnabled(true);
}

keyquill::PracticeText TMainFrm::DrawNext()
{
    Button1Click();
    return Drawn();
}

void TMainFrm::Button3Click()
{
    SaveJob job;
    const std::string bytes = Drawn().FileBytes();
    job.write = [&bytes](const std::string &path, const SaveReport &) {
        keyquill::SaveFileReplacing(path, bytes);
    };
    // Replacing declined, or a write that failed (its error box shown),
    // keeps the text for another try.
    const SaveOutcome outcome = SaveThroughDialog(this, *SaveDialog, job);
    if (outcome == SaveOutcome::NotReplaced || outcome == SaveOutcome::Failed)
        return;
    // A text is saved once; after a save, or a cancelled dialog, Generate first.
    Button3->setEnabled(false);
}

void TMainFrm::Button2Click()
{
    // The dialog and the sound are loaded here, at the first use, so that
    // the window's start never pays for them.
    if (!m_openPractice)
        throw std::runtime_error(tr("Прослушивание недоступно в этой сборке").toStdString());
    const std::unique_ptr<QDialog> dialog = m_openPractice(this, Drawn(), this);
    dialog->exec();
}

void TMainFrm::Button4Click()
{
    close();
}

void TMainFrm::BitBtn1Click()
{
    WinHelp(this, kHelpFile, HELP_CONTEXT, 0);
}

void TMainFrm::BitBtn2Click()
{
    // The box belongs to the application, not to this window, and lives
    // only while it is shown.
    TAboutBox AboutBox;
    AboutBox.setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, AboutBox.size(), geometry()));
    AboutBox.exec();
}

void TMainFrm::runCommand(void (TMainFrm::*command)())
{
    try {
        (this->*command)();
    } catch (const std::exception &error) {
        showError(this, error);
    }
}
