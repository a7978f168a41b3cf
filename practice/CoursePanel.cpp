// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/CoursePanel.h"

#include "history/HistoryStore.h"
#include "session/Texts.h"
#include "settings/SettingsTable.h"
#include "widgets/Ansi.h"
#include "widgets/Dialogs.h"
#include "widgets/PracticeNames.h"

#include "core/ScoreFigures.h"
#include "core/Words.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QMenu>
#include <QToolButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A learner's name as the list shows it: one line, and no longer than a
// name may be now, whatever an older program or a hand-edited file stored.
QString shownName(const QString &name)
{
    const QString clean = HistoryStore::CleanLearnerName(name);
    // The length is measured after cleaning, so characters that CleanLearnerName drops do not
    // count against the limit.
    if (clean.size() <= HistoryStore::kMaxLearnerName)
        return clean;
    // One character gives way to the ellipsis, so a cut name is exactly kMaxLearnerName long: with
    // a limit of 40, 39 characters and the ellipsis.
    return clean.left(HistoryStore::kMaxLearnerName - 1) + QChar(0x2026);
}

}  // namespace

// Builds the widgets, fills them from the settings, loads the learners and only then connects the
// signals, so that filling the fields sets off no handler. The history pointer is copied into
// m_history and moved into m_session; as members are initialised in the order of their
// declaration, m_history has to be declared first, or it would copy an emptied pointer.
CoursePanel::CoursePanel(std::shared_ptr<HistoryStore> history, QWidget *parent)
    : QGroupBox(tr("Курс"), parent), m_history(history), m_session(std::move(history))
{
    setObjectName(QStringLiteral("CourseBox"));
    auto *form = new QFormLayout(this);
    m_form = form;

    // Who and what on one line, so that without a course the box costs the
    // result below no more than a line.
    auto *choiceRow = new QHBoxLayout;
    m_learners = new QComboBox;
    m_learners->setObjectName(QStringLiteral("Learner"));
    m_learners->setAccessibleName(tr("Ученик"));
    m_learners->view()->setAccessibleName(tr("Ученики"));
    // As wide as a usual name, whatever the longest: a long one is shown
    // cut here and whole in the list.
    m_learners->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_learners->setMinimumContentsLength(10);
    auto *learnerLabel = new QLabel(tr("Уче&ник:"));
    learnerLabel->setBuddy(m_learners);
    m_addLearner = new QPushButton(tr("Новый у&ченик…"));
    m_addLearner->setObjectName(QStringLiteral("AddLearner"));
    // Renaming and removing are rarer than adding: one narrow button opens
    // them, so that the line keeps its width.
    m_learnerMenu = new QToolButton;
    m_learnerMenu->setObjectName(QStringLiteral("LearnerMenu"));
    m_learnerMenu->setText(QStringLiteral("…"));
    m_learnerMenu->setAccessibleName(tr("Переименовать или удалить ученика"));
    m_learnerMenu->setToolTip(tr("Переименовать (F2) или удалить выбранного ученика"));
    m_learnerMenu->setAccessibleDescription(m_learnerMenu->toolTip());
    m_learnerMenu->setPopupMode(QToolButton::InstantPopup);
    m_learnerMenu->setFocusPolicy(Qt::StrongFocus);
    auto *learnerMenu = new QMenu(m_learnerMenu);
    learnerMenu->setObjectName(QStringLiteral("LearnerActions"));
    learnerMenu->setAccessibleName(tr("Ученик"));
    m_renameLearner = learnerMenu->addAction(tr("&Переименовать…"));
    m_renameLearner->setObjectName(QStringLiteral("RenameLearner"));
    m_renameLearner->setShortcut(QKeySequence(Qt::Key_F2));
    m_renameLearner->setShortcutContext(Qt::WindowShortcut);
    m_removeLearner = learnerMenu->addAction(tr("&Удалить…"));
    m_removeLearner->setObjectName(QStringLiteral("RemoveLearner"));
    m_learnerMenu->setMenu(learnerMenu);
    // The shortcut works with the menu closed too.
    addAction(m_renameLearner);
    m_courses = new QComboBox;
    m_courses->setObjectName(QStringLiteral("Course"));
    m_courses->setAccessibleName(tr("Курс"));
    m_courses->view()->setAccessibleName(tr("Курсы"));
    // This entry has to stay at index 0: learnerPicked falls back to it when the stored course is
    // not in the list.
    m_courses->addItem(tr("Без курса: набор главного окна"), QString());
    for (const keyquill::Course &course : keyquill::Courses()) {
        // The item's data is the course's own name, which is what the settings keep and FindCourse
        // looks up; the title is only for show and may be translated or reworded without losing a
        // stored choice.
        m_courses->addItem(tr("%1 (%2 ур.)").arg(SessionTexts::CourseTitle(course.Name)).arg(course.LessonCount()),
                           QString::fromLatin1(course.Name.data(), static_cast<qsizetype>(course.Name.size())));
    }
    auto *courseLabel = new QLabel(tr("&Курс:"));
    courseLabel->setBuddy(m_courses);
    m_lesson = new QSpinBox;
    m_lesson->setObjectName(QStringLiteral("Lesson"));
    m_lesson->setAccessibleName(tr("Урок"));
    // A placeholder until coursePicked sets the range to the lessons of the chosen course.
    m_lesson->setRange(1, 1);
    m_lessonLabel = new QLabel(tr("Урок:"));
    m_lessonLabel->setBuddy(m_lesson);
    choiceRow->addWidget(learnerLabel);
    choiceRow->addWidget(m_learners);
    choiceRow->addWidget(m_addLearner);
    choiceRow->addWidget(m_learnerMenu);
    // Beside the learner, not in the lesson's row: the progress and the
    // drill are of any set, in the course or not.
    *m_activities = [this] {
        // Built anew at every call, so an activity gets the learner and the learned characters of
        // that moment, not those of the panel's construction.
        ActivityContext context;
        context.Parent = this;
        context.History = m_history;
        context.Learner = Learner();
        context.LearnerName = LearnerName();
        context.Learned = LearnedChars();
        return context;
    };
    PlaceActivities(choiceRow, ActivityPlace::Learner, m_activities);
    choiceRow->addSpacing(12);
    choiceRow->addWidget(courseLabel);
    choiceRow->addWidget(m_courses, 1);
    choiceRow->addWidget(m_lessonLabel);
    choiceRow->addWidget(m_lesson);
    form->addRow(choiceRow);

    auto *runRow = new QHBoxLayout;
    m_runMinutes = new QSpinBox;
    m_runMinutes->setObjectName(QStringLiteral("RunMinutes"));
    m_runMinutes->setAccessibleName(tr("Длительность прогона, минут"));
    // The limits come from the setting's table entry, so the field and the stored value share one
    // range.
    m_runMinutes->setRange(EntryOf(Setting::RunMinutes).Minimum, EntryOf(Setting::RunMinutes).Maximum);
    m_gate = new QSpinBox;
    m_gate->setObjectName(QStringLiteral("GatePercent"));
    m_gate->setAccessibleName(tr("Порог перехода, процентов"));
    m_gate->setRange(EntryOf(Setting::GatePercent).Minimum, EntryOf(Setting::GatePercent).Maximum);
    m_speedLadder = new QCheckBox(tr("Лестни&ца скорости"));
    m_speedLadder->setObjectName(QStringLiteral("SpeedLadder"));
    m_speedLadder->setToolTip(tr("Прогон, прошедший порог, прибавляет 1 WPM; ниже %1 % — убавляет 1 WPM")
                                  .arg(keyquill::kSlowDownBelowPercent));
    m_speedLadder->setAccessibleDescription(m_speedLadder->toolTip());
    runRow->addWidget(m_runMinutes);
    runRow->addWidget(new QLabel(tr("мин, порог, %:")));
    runRow->addWidget(m_gate);
    runRow->addStretch(1);
    runRow->addWidget(m_speedLadder);
    form->addRow(tr("Прогон:"), runRow);
    m_runRow = runRow;

    m_info = new QLabel;
    m_info->setObjectName(QStringLiteral("LessonInfo"));
    m_info->setWordWrap(true);
    m_info->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(m_info);

    auto *lessonRow = new QHBoxLayout;
    m_introduce = new QPushButton(tr("Новые зн&аки"));
    m_introduce->setObjectName(QStringLiteral("Introduce"));
    m_introduce->setToolTip(tr("Прослушать новые знаки урока по отдельности"));
    m_introduce->setAccessibleDescription(m_introduce->toolTip());
    m_showCode = new QPushButton(tr("Показать код (&Морзе)"));
    m_showCode->setObjectName(QStringLiteral("ShowCode"));
    // The button's checked state is the only record of whether the code is shown; updateInfo reads
    // it there.
    m_showCode->setCheckable(true);
    m_showCode->setToolTip(tr("Точки и тире новых знаков; учите на слух, код — только для справки"));
    m_showCode->setAccessibleDescription(m_showCode->toolTip());
    m_nextLesson = new QPushButton(tr("Следу&ющий урок"));
    m_nextLesson->setObjectName(QStringLiteral("NextLesson"));
    m_nextLesson->setVisible(false);
    m_wordsPart = new QPushButton(tr("Часть &2: слова"));
    m_wordsPart->setObjectName(QStringLiteral("WordsPart"));
    m_wordsPart->setToolTip(tr("Вторая часть урока: слова только из выученных знаков, проверка по словам"));
    m_wordsPart->setAccessibleDescription(m_wordsPart->toolTip());
    m_wordsPart->setVisible(false);
    lessonRow->addWidget(m_introduce);
    lessonRow->addWidget(m_showCode);
    lessonRow->addStretch(1);
    form->addRow(lessonRow);
    m_lessonRow = lessonRow;

    m_code = new QLabel;
    m_code->setObjectName(QStringLiteral("LessonCode"));
    m_code->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_code->setVisible(false);
    form->addRow(m_code);
    // The verdict of a run, with what comes next: the dialog shows it with
    // the check's result, where the learner looks after a check.
    m_gateResult = new QLabel;
    m_gateResult->setObjectName(QStringLiteral("GateResult"));
    m_gateResult->setWordWrap(true);
    m_gateResult->setTextFormat(Qt::PlainText);
    // No layout of this panel takes this widget, though the panel is its first parent. It starts
    // hidden, since otherwise it would be drawn over the panel's corner until the dialog places
    // it, as CheckPanel::PlaceVerdict does.
    m_verdict = new QWidget(this);
    m_verdict->setObjectName(QStringLiteral("Verdict"));
    auto *verdictLayout = new QHBoxLayout(m_verdict);
    verdictLayout->setContentsMargins(0, 0, 0, 0);
    verdictLayout->addWidget(m_gateResult, 1);
    verdictLayout->addWidget(m_wordsPart, 0, Qt::AlignTop);
    verdictLayout->addWidget(m_nextLesson, 0, Qt::AlignTop);
    m_verdict->setVisible(false);
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("CourseProblem"));
    m_problem->setWordWrap(true);
    // Messages quote names and paths: never markup.
    m_problem->setTextFormat(Qt::PlainText);
    m_info->setTextFormat(Qt::PlainText);
    m_gateResult->setTextFormat(Qt::PlainText);
    m_problem->setVisible(false);
    form->addRow(m_problem);

    // These two must be filled before loadLearners: it ends in remember(), which writes both
    // fields to the settings, and fields not yet filled would replace the stored values with their
    // starting ones.
    m_runMinutes->setValue(m_checked.Number(Setting::RunMinutes));
    m_gate->setValue(m_checked.Number(Setting::GatePercent));
    // Nothing is connected yet, but loadLearners calls learnerPicked itself, so the course, the
    // lesson and the visible rows are all set up here in one pass.
    loadLearners();

    connect(m_learners, &QComboBox::currentIndexChanged, this, &CoursePanel::learnerPicked);
    connect(m_addLearner, &QPushButton::clicked, this, &CoursePanel::addLearnerClicked);
    connect(m_renameLearner, &QAction::triggered, this, &CoursePanel::renameLearnerClicked);
    connect(m_removeLearner, &QAction::triggered, this, &CoursePanel::removeLearnerClicked);
    connect(m_courses, &QComboBox::currentIndexChanged, this, &CoursePanel::coursePicked);
    connect(m_lesson, &QSpinBox::valueChanged, this, &CoursePanel::lessonPicked);
    connect(m_nextLesson, &QPushButton::clicked, this, &CoursePanel::nextLessonClicked);
    connect(m_wordsPart, &QPushButton::clicked, this, [this] {
        // The part is under way: the words are loaded once.
        m_wordsPart->hide();
        emit wordsPart();
    });
    connect(m_showCode, &QPushButton::toggled, this, &CoursePanel::showCodeClicked);
    connect(m_introduce, &QPushButton::clicked, this, [this] {
        // Without a course there is no lesson to take new characters from, so the click does
        // nothing.
        if (const keyquill::Course *course = Course())
            emit introduce(course->Lesson(Lesson()).New);
    });
    // The lesson's information is made with the gate, so it is written again once the value is
    // stored. The speed ladder below is only stored: it is read when a run is checked.
    for (QSpinBox *spin : {m_runMinutes, m_gate})
        connect(spin, &QSpinBox::valueChanged, this, [this] {
            remember();
            updateInfo();
        });
    connect(m_speedLadder, &QCheckBox::toggled, this, &CoursePanel::remember);
}

void CoursePanel::setProblem(const QString &message)
{
    // An empty message clears the label and hides it, so a caller can pass on the outcome of a
    // step as it is, and a success removes an older complaint. Callers that must not wipe out an
    // earlier message test for empty first.
    m_problem->setText(message);
    m_problem->setVisible(!message.isEmpty());
}

// Refills the list and picks a learner: the given one, or with select 0 the one the settings name,
// starting from the current one. It ends in learnerPicked, which brings the rest of the panel into
// line.
void CoursePanel::loadLearners(qint64 select)
{
    QString problem;
    bool read = false;
    const std::vector<::Learner> learners = m_session.Learners(&problem, &read);
    setProblem(problem);
    const auto known = [&](qint64 id) {
        return std::any_of(learners.begin(), learners.end(), [id](const ::Learner &l) { return l.Id == id; });
    };
    qint64 wanted = select != 0 ? select : Learner();
    // front() relies on Learners() returning at least one learner, also when the history could not
    // be read.
    if (!known(wanted))
        wanted = learners.front().Id;
    // A learner given by the caller, one just added or the first after a removal, is taken without
    // asking the settings, so a stored choice cannot override it.
    if (select == 0) {
        // This search always finds an entry: wanted is either known or the first of the list.
        const auto shown = std::find_if(learners.begin(), learners.end(), [&](const auto &l) { return l.Id == wanted; });
        wanted = m_checked.Id(Setting::Learner, known, wanted, read, shownName(shown->Name));
    }
    // Clearing the list and adding the first item both change the current index. Without the flag
    // learnerPicked would run on each change and write a passing choice to the settings as the
    // learner.
    m_loading = true;
    m_learners->clear();
    int index = 0;
    for (const ::Learner &learner : learners) {
        m_learners->addItem(shownName(learner.Name), learner.Id);
        if (learner.Id == wanted)
            index = m_learners->count() - 1;
    }
    m_learners->setCurrentIndex(index);
    m_loading = false;
    // Called by hand, as the flag has kept back every signal until now. It also runs when the same
    // learner stays selected, so their place and settings are read again.
    learnerPicked();
}

// name goes in as the suggestion and comes out as the answer; when the dialog is cancelled it is
// left as it was and the result is false.
bool CoursePanel::askName(const QString &title, const QString &label, QString *name)
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(title);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(label);
    // The label and the text are set before the searches below, because the dialog creates these
    // child widgets as they are needed, and a search made earlier could miss them.
    dialog.setTextValue(*name);
    // The label may quote a name: never markup.
    for (QLabel *shown : dialog.findChildren<QLabel *>())
        shown->setTextFormat(Qt::PlainText);
    // A paste longer than a name is cut where a name ends, in the field,
    // where the learner sees it.
    if (auto *line = dialog.findChild<QLineEdit *>()) {
        line->setMaxLength(HistoryStore::kMaxLearnerName);
        line->setAccessibleName(tr("Имя ученика"));
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *name = dialog.textValue();
    return true;
}

void CoursePanel::addLearnerClicked()
{
    QString name;
    if (!askName(tr("Новый ученик"), tr("Имя ученика:"), &name) || !m_session.HasHistory())
        return;
    QString problem;
    const std::optional<qint64> added = m_session.AddLearner(name, &problem);
    setProblem(problem);
    // Nothing was added, so the list and the selected learner stay as they are, with the problem
    // shown.
    if (!added)
        return;
    m_checked.Write(Setting::Learner, *added);
    loadLearners(*added);
}

void CoursePanel::renameLearnerClicked()
{
    QString name = m_learners->currentText();
    if (!m_session.HasHistory()
        || !askName(tr("Переименовать ученика"), tr("Новое имя ученика «%1»:").arg(name), &name))
        return;
    // The result is the problem itself, empty on success. It is shown either way, which clears an
    // older message when the renaming worked.
    const QString problem = m_session.RenameLearner(Learner(), name);
    setProblem(problem);
    if (!problem.isEmpty())
        return;
    // Only the text of the item changes. Its index and the number behind it stay, so no reload is
    // needed and learnerPicked does not run; LearnerName() reads the new name from here.
    m_learners->setItemText(m_learners->currentIndex(), shownName(name));
}

void CoursePanel::removeLearnerClicked()
{
    // The menu disables the action in these cases too. The first learner has number 1 and must
    // remain, since a removal falls back to them.
    if (!m_session.HasHistory() || Learner() == 1)
        return;
    // Number and name are taken before the question is put, so the learner removed is the one the
    // question names, whatever the list shows by the time it is answered.
    const qint64 learner = Learner();
    const QString name = m_learners->currentText();
    QString problem;
    // Counted before asking: if the records cannot be counted, the question could not say what
    // would be lost, so nothing is removed.
    const std::optional<LearnerRecords> counted = m_session.CountLearnerRecords(learner, &problem);
    if (!counted) {
        setProblem(problem);
        return;
    }
    const LearnerRecords &records = *counted;
    // The question names who goes and everything that goes with them.
    const QStringList gone = {
        RussianCount(records.Checks, "проверка", "проверки", "проверок"),
        RussianCount(records.LessonPasses, "сданный урок", "сданных урока", "сданных уроков"),
        RussianCount(records.DrillAnswers, "ответ тренировки знаков", "ответа тренировки знаков",
                     "ответов тренировки знаков"),
        RussianCount(records.CallRuns, "прогон позывных", "прогона позывных", "прогонов позывных"),
        RussianCount(records.SnrTests, "тест SNR", "теста SNR", "тестов SNR"),
        tr("места в курсах и настройки ученика"),
    };
    if (!confirmRemoval(this, tr("Удалить ученика"),
                        tr("Удалить ученика «%1» вместе с его записями?\n\nУдаляются: %2. Вернуть их будет нельзя.")
                            .arg(name, gone.join(QStringLiteral(", ")))))
        return;
    // The history goes first. If it refuses, the learner's settings are still untouched and the
    // panel stays as it was.
    if (!m_session.RemoveLearner(learner, &problem)) {
        setProblem(problem);
        return;
    }
    // The learner's own settings go with them: a learner added later may
    // get the same number.
    m_checked.RemoveLearner(learner);
    // The setting still names the removed learner, so it is pointed at the first one before the
    // list is read again.
    m_checked.Write(Setting::Learner, qint64(1));
    loadLearners(1);
}

void CoursePanel::learnerPicked()
{
    // The list is being refilled; loadLearners calls this method itself once the final choice
    // stands.
    if (m_loading)
        return;
    const qint64 learner = m_learners->currentData().toLongLong();
    // Their place is read with their ladder, below.
    m_session.SetLearner(learner);
    // The first learner stays, so that there is always one.
    m_removeLearner->setEnabled(learner != 1 && m_session.HasHistory());
    m_removeLearner->setText(learner == 1 ? tr("&Удалить… (первого ученика нельзя)") : tr("&Удалить…"));
    m_renameLearner->setEnabled(m_session.HasHistory());
    m_checked.Write(Setting::Learner, learner);
    const QString course = m_checked.Choice(Setting::Course, learner, m_courses->itemText(0));
    const bool ladder = m_checked.Flag(Setting::SpeedLadder, learner);
    // The learner has changed already, but the course list still shows the previous one's choice.
    // If setChecked reached remember() now, it would store that old course under the new learner,
    // so the handlers are held off until both fields are right.
    m_loading = true;
    m_speedLadder->setChecked(ladder);
    // findData gives -1 for a course that is not in the list, and max turns that into 0, the entry
    // without a course.
    m_courses->setCurrentIndex(std::max(0, m_courses->findData(course)));
    m_loading = false;
    // Called directly, because the signal was held back, and because two learners with the same
    // course would cause no index change at all.
    coursePicked();
    // Sent last, so a listener that asks the panel for the course, lesson or learned characters
    // gets those of the new learner. changed() has already gone out from coursePicked.
    emit learnerChanged(learner);
}

void CoursePanel::coursePicked()
{
    if (m_loading)
        return;
    // Choosing also settles the learner's lesson in that course, which is read back from m_session
    // a few lines below.
    const QString problem =
        m_session.Choose(Learner(), keyquill::FindCourse(m_courses->currentData().toString().toStdString()));
    if (!problem.isEmpty())
        setProblem(problem);
    // Both calls can change the number and would run lessonPicked. Moving from lesson 30 to a
    // course of 20, setRange alone makes it 20, which would then be stored as the place in the new
    // course.
    m_loading = true;
    // The range comes before the value, because a spin box clamps: with the range still 1 to 1, a
    // stored lesson 7 would be shown as 1.
    m_lesson->setRange(1, Course() ? Course()->LessonCount() : 1);
    m_lesson->setValue(m_session.Lesson());
    m_loading = false;
    // Without a ladder the box is two lines: who practises, and no course.
    const bool on = Active();
    m_lesson->setVisible(on);
    m_lessonLabel->setVisible(on);
    m_form->setRowVisible(m_runRow, on);
    m_form->setRowVisible(m_lessonRow, on);
    m_form->setRowVisible(m_info, on);
    // A verdict speaks of the course and lesson it was given for, so it goes when either changes.
    m_verdict->hide();
    m_nextLesson->hide();
    m_wordsPart->hide();
    remember();
    updateInfo();
    emit changed();
}

void CoursePanel::lessonPicked()
{
    if (m_loading)
        return;
    // The session has to move first: remember(), updateInfo() and the listeners of changed() all
    // read the lesson from it, not from the field.
    m_session.ShowLesson(m_lesson->value());
    m_verdict->hide();
    m_nextLesson->hide();
    m_wordsPart->hide();
    remember();
    updateInfo();
    emit changed();
}

void CoursePanel::nextLessonClicked()
{
    // Goes through the field, so lessonPicked does the storing, the information and the signal as
    // if the learner had turned it. In a course of 40, lesson 39 leads to 40, and at 40 nothing
    // happens.
    if (Course() && Lesson() < Course()->LessonCount())
        m_lesson->setValue(Lesson() + 1);
}

void CoursePanel::showCodeClicked()
{
    // Rewriting the information also sets the visibility of the code from the button's state.
    updateInfo();
}

int CoursePanel::Lesson() const
{
    return m_session.Lesson();
}

int CoursePanel::GatePercent() const
{
    return m_gate->value();
}

QString CoursePanel::LessonTitle() const
{
    return m_session.LessonTitle();
}

QString CoursePanel::LearnerName() const
{
    // The name as the list shows it: cleaned, and cut if it was too long.
    return m_learners->currentText();
}

std::string CoursePanel::LearnedChars() const
{
    return m_session.LearnedChars();
}

void CoursePanel::remember()
{
    // While the fields are being filled they may mix the values of two learners or courses, and
    // none of that may be stored.
    if (m_loading)
        return;
    // The place in the course is history, not a setting: it is kept even
    // when the settings file cannot be.
    const QString problem = m_session.SetLesson(Lesson());
    // Shown only when there is one, so that a good save does not wipe out a message left by an
    // earlier step.
    if (!problem.isEmpty())
        setProblem(problem);
    // With a problem in the settings file nothing is written to it; the place in the course has
    // been handed to the history above all the same.
    if (!m_checked.FileProblem().isEmpty())
        return;
    // Only what the learner changed: a value the file holds stays there
    // until then.
    m_checked.Write(Setting::RunMinutes, m_runMinutes->value());
    m_checked.Write(Setting::GatePercent, m_gate->value());
    // The course and the ladder are kept for each learner, while the run's length and the gate
    // above are shared by all of them.
    m_checked.Write(Setting::Course, Learner(), m_courses->currentData().toString());
    m_checked.Write(Setting::SpeedLadder, Learner(), m_speedLadder->isChecked());
}

void CoursePanel::updateInfo()
{
    // coursePicked hides the other course rows, but the code's label is not among them, so it is
    // hidden here. Past this point Course() is used without a test, so Active() must imply that
    // there is one.
    if (!Active()) {
        m_code->hide();
        return;
    }
    const keyquill::CourseLesson &lesson = Course()->Lesson(Lesson());
    m_info->setText(m_session.LessonInfo(GatePercent()));
    m_info->setAccessibleDescription(m_info->text());
    QStringList codes;
    for (char c : lesson.New) {
        // The characters are single bytes of the ANSI code page. FromAnsi turns one into text for
        // the label, and the cast keeps a letter above 127 from reaching MorseCode as a negative
        // number where char is signed: byte 200 would arrive as -56.
        codes << QStringLiteral("%1  %2").arg(FromAnsi(c),
                                              QString::fromLatin1(keyquill::MorseCode(
                                                  static_cast<unsigned char>(c), keyquill::MorseSigns::Extended)));
    }
    m_code->setText(codes.join(QLatin1Char('\n')));
    // The text is renewed even while hidden, so the code of the right lesson is ready when the
    // button is pressed.
    m_code->setVisible(m_showCode->isChecked());
}

keyquill::PracticeText CoursePanel::DrawRun(const keyquill::MorseSettings &settings)
{
    // The length is read from the field at the time of drawing, so a later change of the minutes
    // affects only the next run.
    return m_session.DrawRun(settings, m_runMinutes->value());
}

std::optional<keyquill::MorseSettings> CoursePanel::RunChecked(const keyquill::ScoreResult &result,
                                                               const keyquill::MorseSettings &settings,
                                                               const RunOf &run, bool afterKey)
{
    // The learner, course and lesson are those the run was drawn for, not those the panel shows
    // now, since either may have changed while the text was sounding. The gate and the ladder are
    // taken as they stand at the check.
    const std::optional<CourseVerdict> verdict =
        m_session.RunChecked(result, settings, {run.Learner, run.Course, run.Lesson}, afterKey, GatePercent(),
                             m_speedLadder->isChecked());
    // The session had no verdict to give, so whatever the panel shows is left alone and the speed
    // is not to change.
    if (!verdict)
        return std::nullopt;
    if (!verdict->Problem.isEmpty())
        setProblem(verdict->Problem);
    m_gateResult->setText(verdict->Sentence);
    m_gateResult->setAccessibleDescription(verdict->Sentence);
    m_verdict->show();
    m_wordsPart->setVisible(verdict->WordsPart);
    m_nextLesson->setVisible(verdict->NextLesson);
    // An empty value here means that the speed stays, which the caller cannot tell from a check
    // without a verdict; both call for the same speed.
    return verdict->NextSpeed;
}

void CoursePanel::ClearVerdict()
{
    m_verdict->hide();
    // The buttons are hidden one by one, not just with their parent: WordsChecked shows the parent
    // again and does not touch this button, so an offer from an earlier run would come back with
    // it.
    m_nextLesson->hide();
    m_wordsPart->hide();
}

void CoursePanel::ShowLesson(int lesson)
{
    // A repeated call for the lesson already shown ends here, without another write to the history
    // and the settings.
    if (!Active() || lesson == Lesson())
        return;
    // Holds lessonPicked off, so unlike a change by the learner this move keeps the verdict on
    // show and does not send changed(). What lessonPicked would still have to do follows by hand.
    // The number has to lie within the course's lessons, as the session is given it unclamped.
    m_loading = true;
    m_lesson->setValue(lesson);
    m_loading = false;
    m_session.ShowLesson(lesson);
    remember();
    updateInfo();
}

bool CoursePanel::HasWordsPart() const
{
    return m_session.HasWordsPart();
}

keyquill::PracticeText CoursePanel::DrawWords(const keyquill::MorseSettings &settings)
{
    // The words use the same length setting as the lesson's run.
    return m_session.DrawWords(settings, m_runMinutes->value());
}

QString CoursePanel::WordsTitle() const
{
    return m_session.WordsTitle();
}

void CoursePanel::WordsChecked(const keyquill::ScoreResult &result, const RunOf &run)
{
    // As with a run, the result belongs to the lesson the words were drawn for, even if another is
    // shown by now. Neither the gate nor the ladder is passed on, so this part gives no new speed.
    const std::optional<QString> verdict = m_session.WordsChecked(result, {run.Learner, run.Course, run.Lesson});
    if (!verdict)
        return;
    m_gateResult->setText(*verdict);
    m_gateResult->setAccessibleDescription(*verdict);
    m_verdict->show();
    // The words have been checked, so they are not offered again. The button for the next lesson
    // stays as the run's verdict left it.
    m_wordsPart->hide();
}
