// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/CoursePanel.h"

#include "history/HistoryStore.h"
#include "practice/ProgressDialog.h"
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

// Characters one by one with a space between, so that 0 and О, read aloud
// or seen, stay apart from their neighbours.
QString spaced(const std::string &cp1251)
{
    QStringList chars;
    for (char c : cp1251)
        chars << FromAnsi(c);
    return chars.join(QLatin1Char(' '));
}

// A learner's name as the list shows it: one line, and no longer than a
// name may be now, whatever an older program or a hand-edited file stored.
QString shownName(const QString &name)
{
    const QString clean = HistoryStore::CleanLearnerName(name);
    if (clean.size() <= HistoryStore::kMaxLearnerName)
        return clean;
    return clean.left(HistoryStore::kMaxLearnerName - 1) + QChar(0x2026);
}

}  // namespace

CoursePanel::CoursePanel(std::shared_ptr<HistoryStore> history, QWidget *parent)
    : QGroupBox(tr("Курс"), parent), m_history(std::move(history))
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
    m_courses->addItem(tr("Без курса: набор главного окна"), QString());
    for (const keyquill::Course &course : keyquill::Courses()) {
        m_courses->addItem(tr("%1 (%2 ур.)").arg(CourseTitle(course.Name)).arg(course.LessonCount()),
                           QString::fromLatin1(course.Name.data(), static_cast<qsizetype>(course.Name.size())));
    }
    auto *courseLabel = new QLabel(tr("&Курс:"));
    courseLabel->setBuddy(m_courses);
    m_lesson = new QSpinBox;
    m_lesson->setObjectName(QStringLiteral("Lesson"));
    m_lesson->setAccessibleName(tr("Урок"));
    m_lesson->setRange(1, 1);
    m_lessonLabel = new QLabel(tr("Урок:"));
    m_lessonLabel->setBuddy(m_lesson);
    choiceRow->addWidget(learnerLabel);
    choiceRow->addWidget(m_learners);
    choiceRow->addWidget(m_addLearner);
    choiceRow->addWidget(m_learnerMenu);
    m_progress = new QPushButton(tr("Прогресс…"));
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setToolTip(tr("Время занятий, место в курсах, сданные уроки, медленные знаки"));
    m_progress->setAccessibleDescription(m_progress->toolTip());
    choiceRow->addWidget(m_progress);
    // Beside the learner, not in the lesson's row: the drill works on any
    // set, in the course or not.
    m_drill = new QPushButton(tr("Тренир&овка знаков…"));
    m_drill->setObjectName(QStringLiteral("Drill"));
    m_drill->setToolTip(tr("Знак звучит — нажмите его клавишу; время реакции и слабые знаки"));
    m_drill->setAccessibleDescription(m_drill->toolTip());
    choiceRow->addWidget(m_drill);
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
    m_runMinutes->setRange(SpecOf(Setting::RunMinutes).Minimum, SpecOf(Setting::RunMinutes).Maximum);
    m_gate = new QSpinBox;
    m_gate->setObjectName(QStringLiteral("GatePercent"));
    m_gate->setAccessibleName(tr("Порог перехода, процентов"));
    m_gate->setRange(SpecOf(Setting::GatePercent).Minimum, SpecOf(Setting::GatePercent).Maximum);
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

    m_runMinutes->setValue(m_checked.Number(Setting::RunMinutes));
    m_gate->setValue(m_checked.Number(Setting::GatePercent));
    loadLearners();

    connect(m_learners, &QComboBox::currentIndexChanged, this, &CoursePanel::learnerPicked);
    connect(m_addLearner, &QPushButton::clicked, this, &CoursePanel::addLearnerClicked);
    connect(m_renameLearner, &QAction::triggered, this, &CoursePanel::renameLearnerClicked);
    connect(m_removeLearner, &QAction::triggered, this, &CoursePanel::removeLearnerClicked);
    connect(m_progress, &QPushButton::clicked, this, [this] {
        if (!m_history)
            return;
        ProgressDialog dialog(m_history, m_learner, m_learners->currentText(), this);
        dialog.exec();
    });
    connect(m_courses, &QComboBox::currentIndexChanged, this, &CoursePanel::coursePicked);
    connect(m_lesson, &QSpinBox::valueChanged, this, &CoursePanel::lessonPicked);
    connect(m_nextLesson, &QPushButton::clicked, this, &CoursePanel::nextLessonClicked);
    connect(m_drill, &QPushButton::clicked, this, [this] {
        emit drill(m_course ? m_course->Lesson(Lesson()).Chars : std::string());
    });
    connect(m_wordsPart, &QPushButton::clicked, this, [this] {
        // The part is under way: the words are loaded once.
        m_wordsPart->hide();
        emit wordsPart();
    });
    connect(m_showCode, &QPushButton::toggled, this, &CoursePanel::showCodeClicked);
    connect(m_introduce, &QPushButton::clicked, this, [this] {
        if (m_course)
            emit introduce(m_course->Lesson(Lesson()).New);
    });
    for (QSpinBox *spin : {m_runMinutes, m_gate})
        connect(spin, &QSpinBox::valueChanged, this, [this] {
            remember();
            updateInfo();
        });
    connect(m_speedLadder, &QCheckBox::toggled, this, &CoursePanel::remember);
}

void CoursePanel::setProblem(const QString &message)
{
    m_problem->setText(message);
    m_problem->setVisible(!message.isEmpty());
}

void CoursePanel::loadLearners(qint64 select)
{
    std::vector<::Learner> learners;
    bool read = false;
    try {
        if (m_history) {
            // An older history that could not be upgraded is read as it
            // is: the panel says so at once, not at the first check.
            m_history->ClearReadNotes();
            learners = m_history->Learners();
            read = true;
        }
        setProblem(m_history ? m_history->ReadNotes() : QString());
    } catch (const HistoryError &error) {
        setProblem(error.Message());
    }
    if (learners.empty())
        learners.push_back({1, tr("Ученик 1")});
    const auto known = [&](qint64 id) {
        return std::any_of(learners.begin(), learners.end(), [id](const ::Learner &l) { return l.Id == id; });
    };
    qint64 wanted = select != 0 ? select : m_learner;
    if (!known(wanted))
        wanted = learners.front().Id;
    if (select == 0) {
        const auto shown = std::find_if(learners.begin(), learners.end(), [&](const auto &l) { return l.Id == wanted; });
        wanted = m_checked.Id(Setting::Learner, known, wanted, read, shownName(shown->Name));
    }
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
    learnerPicked();
}

bool CoursePanel::askName(const QString &title, const QString &label, QString *name)
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(title);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(label);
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
    if (!askName(tr("Новый ученик"), tr("Имя ученика:"), &name) || !m_history)
        return;
    try {
        m_learner = m_history->AddLearner(name);
        setProblem(QString());
    } catch (const HistoryError &error) {
        setProblem(error.Message());
        return;
    }
    m_checked.Write(Setting::Learner, m_learner);
    loadLearners(m_learner);
}

void CoursePanel::renameLearnerClicked()
{
    QString name = m_learners->currentText();
    if (!m_history || !askName(tr("Переименовать ученика"), tr("Новое имя ученика «%1»:").arg(name), &name))
        return;
    try {
        m_history->RenameLearner(m_learner, name);
        setProblem(QString());
    } catch (const HistoryError &error) {
        setProblem(error.Message());
        return;
    }
    m_learners->setItemText(m_learners->currentIndex(), shownName(name));
}

void CoursePanel::removeLearnerClicked()
{
    if (!m_history || m_learner == 1)
        return;
    const qint64 learner = m_learner;
    const QString name = m_learners->currentText();
    LearnerRecords records;
    try {
        records = m_history->CountLearnerRecords(learner);
    } catch (const HistoryError &error) {
        setProblem(error.Message());
        return;
    }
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
    try {
        m_history->RemoveLearner(learner);
    } catch (const HistoryError &error) {
        setProblem(error.Message());
        return;
    }
    // The learner's own settings go with them: a learner added later may
    // get the same number.
    m_checked.RemoveLearner(learner);
    m_checked.Write(Setting::Learner, qint64(1));
    loadLearners(1);
}

void CoursePanel::learnerPicked()
{
    if (m_loading)
        return;
    m_learner = m_learners->currentData().toLongLong();
    // The first learner stays, so that there is always one.
    m_removeLearner->setEnabled(m_learner != 1 && m_history != nullptr);
    m_removeLearner->setText(m_learner == 1 ? tr("&Удалить… (первого ученика нельзя)") : tr("&Удалить…"));
    m_renameLearner->setEnabled(m_history != nullptr);
    m_checked.Write(Setting::Learner, m_learner);
    const QString course = m_checked.Choice(Setting::Course, m_learner, m_courses->itemText(0));
    const bool ladder = m_checked.Flag(Setting::SpeedLadder, m_learner);
    m_loading = true;
    m_speedLadder->setChecked(ladder);
    m_courses->setCurrentIndex(std::max(0, m_courses->findData(course)));
    m_loading = false;
    coursePicked();
    emit learnerChanged(m_learner);
}

void CoursePanel::coursePicked()
{
    if (m_loading)
        return;
    m_course = keyquill::FindCourse(m_courses->currentData().toString().toStdString());
    int lesson = 1;
    if (m_course && m_history) {
        try {
            lesson = m_history->CourseLesson(m_learner, QString::fromLatin1(m_course->Name.data()));
        } catch (const HistoryError &error) {
            setProblem(error.Message());
        }
    }
    m_loading = true;
    m_lesson->setRange(1, m_course ? m_course->LessonCount() : 1);
    m_lesson->setValue(lesson);
    m_loading = false;
    // Without a ladder the box is two lines: who practises, and no course.
    const bool on = m_course != nullptr;
    m_lesson->setVisible(on);
    m_lessonLabel->setVisible(on);
    m_form->setRowVisible(m_runRow, on);
    m_form->setRowVisible(m_lessonRow, on);
    m_form->setRowVisible(m_info, on);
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
    m_verdict->hide();
    m_nextLesson->hide();
    m_wordsPart->hide();
    remember();
    updateInfo();
    emit changed();
}

void CoursePanel::nextLessonClicked()
{
    if (m_course && Lesson() < m_course->LessonCount())
        m_lesson->setValue(Lesson() + 1);
}

void CoursePanel::showCodeClicked()
{
    updateInfo();
}

int CoursePanel::Lesson() const
{
    return m_lesson->value();
}

int CoursePanel::GatePercent() const
{
    return m_gate->value();
}

QString CoursePanel::LessonTitle() const
{
    if (!m_course)
        return QString();
    // Inside the sentence: "латиница, порядок Коха", a name keeping its capital.
    QString title = CourseTitle(m_course->Name);
    title[0] = title[0].toLower();
    return tr("Урок %1 из %2 (%3)").arg(Lesson()).arg(m_course->LessonCount()).arg(title);
}

std::string CoursePanel::LearnedChars() const
{
    return m_course ? m_course->Lesson(Lesson()).Chars : std::string();
}

void CoursePanel::remember()
{
    if (m_loading)
        return;
    if (!m_checked.FileProblem().isEmpty())
        return;
    // Only what the learner changed: a value the file holds stays there
    // until then.
    m_checked.Write(Setting::RunMinutes, m_runMinutes->value());
    m_checked.Write(Setting::GatePercent, m_gate->value());
    m_checked.Write(Setting::Course, m_learner, m_courses->currentData().toString());
    m_checked.Write(Setting::SpeedLadder, m_learner, m_speedLadder->isChecked());
    if (m_course && m_history) {
        try {
            m_history->SetCourseLesson(m_learner, QString::fromLatin1(m_course->Name.data()), Lesson());
        } catch (const HistoryError &error) {
            setProblem(error.Message());
        }
    }
}

void CoursePanel::updateInfo()
{
    if (!m_course) {
        m_code->hide();
        return;
    }
    const keyquill::CourseLesson &lesson = m_course->Lesson(Lesson());
    m_info->setText(tr("%1. Новые знаки: %2. Все знаки урока: %3. Переход к следующему уроку: "
                       "прогон не меньше %4 знаков с точностью не ниже %5 %.")
                        .arg(LessonTitle(), spaced(lesson.New), spaced(lesson.Chars))
                        .arg(keyquill::kGateMinChars)
                        .arg(GatePercent()));
    if (HasWordsPart()) {
        m_info->setText(m_info->text() + QLatin1Char(' ')
                        + tr("После прогона групп — часть 2: слова из знаков урока."));
    } else {
        for (int later = Lesson() + 1; later <= m_course->LessonCount(); ++later) {
            if (keyquill::LessonHasWords(*m_course, later)) {
                m_info->setText(m_info->text() + QLatin1Char(' ')
                                + tr("Слова из выученных знаков — с урока %1.").arg(later));
                break;
            }
        }
    }
    m_info->setAccessibleDescription(m_info->text());
    QStringList codes;
    for (char c : lesson.New) {
        codes << QStringLiteral("%1  %2").arg(FromAnsi(c),
                                              QString::fromLatin1(keyquill::MorseCode(
                                                  static_cast<unsigned char>(c), keyquill::MorseSigns::Extended)));
    }
    m_code->setText(codes.join(QLatin1Char('\n')));
    m_code->setVisible(m_showCode->isChecked());
}

keyquill::PracticeText CoursePanel::timed(keyquill::PracticeText text, const keyquill::MorseSettings &settings)
{
    const int minutes = m_runMinutes->value();
    keyquill::TimedRun run = keyquill::CutToLength(std::move(text), settings, minutes * 60.0);
    m_runNote.clear();
    if (run.Capped) {
        const long long seconds = std::llround(static_cast<double>(run.Samples) / settings.SampleRate);
        m_runNote = tr("Прогон короче заданного: %1:%2 вместо %3 мин — в текст входит не больше %4 групп.")
                        .arg(seconds / 60)
                        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                        .arg(minutes)
                        .arg(keyquill::kMaxGroups);
    }
    return std::move(run.Text);
}

keyquill::PracticeText CoursePanel::DrawRun(const keyquill::MorseSettings &settings)
{
    if (!m_course)
        return {};
    return timed(keyquill::DrawLessonText(*m_course, Lesson(), keyquill::kMaxGroups), settings);
}

std::optional<keyquill::MorseSettings> CoursePanel::RunChecked(const keyquill::ScoreResult &result,
                                                               const keyquill::MorseSettings &settings,
                                                               const RunOf &run, bool afterKey)
{
    if (!run.Course || run.Lesson < 1)
        return std::nullopt;
    const QString accuracy = QString::fromStdString(keyquill::FormatAccuracy(result.Accuracy, ','));
    const bool passed = !afterKey && keyquill::PassesGate(result.Sent, result.Accuracy, GatePercent());
    const bool last = run.Lesson >= run.Course->LessonCount();
    // The boxes still show the lesson the run was of: only then is the next
    // one the next lesson.
    const bool shownLesson = run.Course == m_course && run.Learner == m_learner && run.Lesson == Lesson();
    QString verdict;
    if (afterKey) {
        verdict = tr("Проверка после показа ключа не засчитывается для перехода: %1 % из %2 знаков. "
                     "Новый прогон — Ctrl+N.")
                      .arg(accuracy)
                      .arg(result.Sent);
    } else if (passed) {
        if (m_history) {
            try {
                m_history->AddLessonPass(run.Learner, QString::fromLatin1(run.Course->Name.data()), run.Lesson,
                                         QDateTime::currentDateTimeUtc());
            } catch (const HistoryError &error) {
                setProblem(error.Message());
            }
        }
        verdict = !last ? tr("Урок %1 сдан: %2 % из %3 знаков. Можно перейти к уроку %4 (кнопка «Следующий "
                             "урок», Alt+Ю) — или повторить этот (Ctrl+N).")
                              .arg(run.Lesson)
                              .arg(accuracy)
                              .arg(result.Sent)
                              .arg(run.Lesson + 1)
                        : tr("Последний урок сдан: %1 % из %2 знаков. Дальше — лестница скорости.")
                              .arg(accuracy)
                              .arg(result.Sent);
    } else if (result.Sent < keyquill::kGateMinChars) {
        verdict = tr("Для перехода нужен прогон не меньше %1 знаков; в этом %2. Ещё раз — Ctrl+N.")
                      .arg(keyquill::kGateMinChars)
                      .arg(result.Sent);
    } else {
        verdict = tr("Для перехода нужна точность не ниже %1 %; сейчас %2 %. Ещё раз — Ctrl+N.")
                      .arg(GatePercent())
                      .arg(accuracy);
    }
    std::optional<keyquill::MorseSettings> next;
    // The speed ladder steps the speed of the learner who ran, from the
    // speed the run was heard at; a copy after the key says nothing of it.
    if (m_speedLadder->isChecked() && !afterKey && run.Learner == m_learner) {
        const keyquill::MorseSettings stepped =
            keyquill::NextSpeed(settings, result.Sent, result.Accuracy, GatePercent());
        if (stepped.Wpm != settings.Wpm) {
            verdict += QLatin1Char(' ') + tr("Скорость знаков теперь %1 WPM.").arg(stepped.Wpm);
            next = stepped;
        }
    }
    const bool words = shownLesson && HasWordsPart();
    if (words)
        verdict += QLatin1Char(' ') + tr("Дальше — часть 2: слова из знаков урока.");
    m_gateResult->setText(verdict);
    m_gateResult->setAccessibleDescription(verdict);
    m_verdict->show();
    m_wordsPart->setVisible(words);
    m_nextLesson->setVisible(passed && !last && shownLesson);
    return next;
}

void CoursePanel::ClearVerdict()
{
    m_verdict->hide();
    m_nextLesson->hide();
    m_wordsPart->hide();
}

void CoursePanel::ShowLesson(int lesson)
{
    if (!m_course || lesson == Lesson())
        return;
    m_loading = true;
    m_lesson->setValue(lesson);
    m_loading = false;
    remember();
    updateInfo();
}

bool CoursePanel::HasWordsPart() const
{
    return m_course && keyquill::LessonHasWords(*m_course, Lesson());
}

keyquill::PracticeText CoursePanel::DrawWords(const keyquill::MorseSettings &settings)
{
    if (!HasWordsPart())
        return {};
    const keyquill::MaterialText words = keyquill::DrawWords(keyquill::kMaxGroups, m_course->Alphabet,
                                                             keyquill::LessonWordFilter(*m_course, Lesson()));
    // Scored word by word: every word is a group of the key.
    keyquill::PracticeText text;
    text.Groups = words.KeyWords();
    text.Choice.Alphabet = m_course->Alphabet;
    return timed(std::move(text), settings);
}

QString CoursePanel::WordsTitle() const
{
    return tr("%1, часть 2: слова").arg(LessonTitle());
}

void CoursePanel::WordsChecked(const keyquill::ScoreResult &result, const RunOf &run)
{
    if (!run.Course)
        return;
    const QString verdict = tr("Часть 2 (слова) урока %1: точность %2 % из %3 знаков.")
                                .arg(run.Lesson)
                                .arg(QString::fromStdString(keyquill::FormatAccuracy(result.Accuracy, ',')))
                                .arg(result.Sent);
    m_gateResult->setText(verdict);
    m_gateResult->setAccessibleDescription(verdict);
    m_verdict->show();
    m_wordsPart->hide();
}
