// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/ProgressDialog.h"

#include "core/Course.h"
#include "widgets/Ansi.h"
#include "widgets/Chart.h"
#include "widgets/Dialogs.h"
#include "widgets/PracticeNames.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Adding half a minute before the whole-number division rounds to the nearest minute: 89999 ms
// gives 1 and 90000 ms gives 2. The rounding comes before the choice of form, so 3570000 ms is
// already 60 minutes and reads as "1 ч 0 мин", not as 60 minutes.
QString duration(qint64 ms)
{
    const qint64 minutes = (ms + 30000) / 60000;
    if (minutes < 60)
        return RussianCount(minutes, "минута", "минуты", "минут");
    return QObject::tr("%1 ч %2 мин").arg(minutes / 60).arg(minutes % 60);
}

// ", 12 минут" after an activity's count; nothing when none of it was
// timed (kept before its time was).
QString timeOf(qint64 ms)
{
    return ms > 0 ? QStringLiteral(", ") + duration(ms) : QString();
}

// An SNR as the SNR test writes it: "+2,5 дБ", "−4 дБ".
QString dbText(double db)
{
    // The sign is chosen from the rounded value, so −0.04 becomes zero and is written "0 дБ"
    // without a minus. The digits come from the absolute value, and the sign is put in front by
    // hand, U+2212 for a minus. A tenth is written only when there is one: 4 gives "+4 дБ" and 2.5
    // gives "+2,5 дБ".
    const double tenths = std::round(db * 10) / 10;
    QString number = QLocale(QLocale::Russian).toString(std::abs(tenths), 'f', tenths == std::round(tenths) ? 0 : 1);
    if (tenths > 0)
        number.prepend(QLatin1Char('+'));
    else if (tenths < 0)
        number.prepend(QChar(0x2212));
    return number + QStringLiteral(" дБ");
}

}  // namespace

// Builds the widgets first, then reads the learner's figures once and passes the same figures to
// Describe for the text and to fillCharts for the two charts. Nothing here reads the history
// again, so an open dialog keeps the state it was opened with.
ProgressDialog::ProgressDialog(std::shared_ptr<HistoryStore> history, qint64 learner, const QString &learnerName,
                               QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ProgressDlg"));
    setWindowTitle(tr("Прогресс: %1").arg(learnerName));
    auto *layout = new QVBoxLayout(this);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("ProgressText"));
    m_text->setWordWrap(true);
    // Names and notes go into this label as they are; plain text keeps anything in them that looks
    // like markup from being interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A label takes no focus by default. With it, Tab reaches the text and the keyboard can select
    // it.
    m_text->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_text);
    m_speedChart = new Chart;
    m_speedChart->setObjectName(QStringLiteral("SpeedChart"));
    m_speedChart->SetTitle(tr("Скорость знаков при проверках, WPM"));
    m_speedChart->SetValueText([](double wpm) { return tr("%1 WPM").arg(wpm, 0, 'f', 0); });
    m_passChart = new Chart;
    m_passChart->setObjectName(QStringLiteral("PassChart"));
    m_passChart->SetTitle(tr("Сдано уроков, всего к концу дня"));
    // The chart works in doubles, while the Russian plural is chosen by a whole number. The points
    // are sums of whole counts, so the cast loses nothing at them.
    m_passChart->SetValueText(
        [](double count) { return RussianCount(static_cast<long long>(count), "урок", "урока", "уроков"); });
    auto *charts = new QTabWidget;
    charts->setObjectName(QStringLiteral("ProgressCharts"));
    charts->setAccessibleName(tr("Графики"));
    charts->addTab(m_speedChart, tr("&Скорость"));
    charts->addTab(m_passChart, tr("С&данные уроки"));
    layout->addWidget(charts, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(tr("Закр&ыть"));
    layout->addWidget(buttons);
    // Close has the reject role in a button box, so its click arrives as rejected and not as
    // accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // If the history throws a HistoryError, its message takes the place of the figures and the
    // charts get no points. The dialog still opens, and the lines after the catch run in both
    // cases.
    try {
        history->ClearReadNotes();
        // The ladders the learner started, not every ladder there is.
        const ProgressFigures figures = ReadProgress(*history, learner, QDateTime::currentDateTime());
        // Asked for after ReadProgress, with the notes cleared before it, so that what is shown
        // belongs to this read. The notes go under the figures on a line of their own.
        const QString notes = history->ReadNotes();
        m_text->setText(notes.isEmpty() ? Describe(figures) : Describe(figures) + QLatin1Char('\n') + notes);
        fillCharts(figures);
    } catch (const HistoryError &error) {
        m_text->setText(error.Message());
    }
    m_text->setAccessibleName(windowTitle());
    // Set after the try block, so a screen reader gets whichever text ended up in the label, the
    // figures or the error.
    m_text->setAccessibleDescription(m_text->text());
    resize(FittedToScreen(this, QSize(640, 620)));
}

// Turns the figures into chart points and sets the top of each value scale from the same pass over
// the data. With no checks or no passes the top is 0 and the list of points is empty.
void ProgressDialog::fillCharts(const ProgressFigures &figures)
{
    std::vector<Chart::Point> speeds;
    int fastest = 0;
    for (const auto &[when, wpm] : figures.Speeds) {
        speeds.push_back({when, static_cast<double>(wpm)});
        fastest = std::max(fastest, wpm);
    }
    m_speedChart->SetValueTop(fastest);
    m_speedChart->SetPoints(std::move(speeds));

    // A running total rises with every lesson, so a glance shows both the
    // pace and the days without a pass; a point stands at each day's end.
    std::vector<Chart::Point> passes;
    // The total adds up in the order of figures.Passes, so the days have to come earliest first
    // for the line to rise with time. Counts of 2, 1 and 3 give points at 2, 3 and 6, and the last
    // total, 6, is also the top of the scale.
    int total = 0;
    for (const auto &[day, count] : figures.Passes) {
        total += count;
        passes.push_back({QDateTime(day, QTime(23, 59)), static_cast<double>(total)});
    }
    m_passChart->SetValueTop(total);
    m_passChart->SetPoints(std::move(passes));
}

// Works from the figures alone, without the dialog or the history, which is why it can be static.
// Each topic adds one line. Courses, passes and the character drill say so when they have nothing,
// while the callsign and SNR lines are left out. The lines are joined without a newline at the
// end, so the constructor adds one before the notes.
QString ProgressDialog::Describe(const ProgressFigures &f)
{
    QStringList lines;
    lines << tr("Сегодня: %1 прослушивания; за неделю: %2.").arg(duration(f.TodayMs), duration(f.WeekMs));
    lines << tr("Проверок текста: %1; принято верно: %2.")
                 .arg(f.Checks)
                 .arg(RussianCount(f.CharsCopied, "знак", "знака", "знаков"));
    QStringList places;
    for (const auto &[course, lesson] : f.Lessons) {
        const std::string name = course.toStdString();
        // A course in the history may have no ladder to be found, and then the pointer is null.
        // The lesson is still listed, only without the "из %3" part that needs the ladder's
        // length.
        const keyquill::Course *ladder = keyquill::FindCourse(name);
        places << (ladder ? tr("%1 — урок %2 из %3").arg(CourseTitle(name)).arg(lesson).arg(ladder->LessonCount())
                          : tr("%1 — урок %2").arg(CourseTitle(name)).arg(lesson));
    }
    lines << (places.isEmpty() ? tr("Курс пока не начат.")
                               : tr("Место в курсах: %1.").arg(places.join(QStringLiteral("; "))));
    if (f.Passes.empty()) {
        lines << tr("Сданных уроков пока нет.");
    } else {
        QStringList days;
        const QLocale russian(QLocale::Russian);
        // The days are listed in the order they have in Passes and written without a year, as day
        // and month.
        for (const auto &[day, count] : f.Passes)
            days << tr("%1: %2").arg(russian.toString(day, QStringLiteral("d MMMM")),
                                     RussianCount(count, "урок", "урока", "уроков"));
        lines << tr("Сданы уроки по дням: %1.").arg(days.join(QStringLiteral("; ")));
    }
    if (f.Slowest.empty()) {
        lines << tr("В тренировке знаков ответов пока нет.");
    } else {
        QStringList slow;
        for (const ProgressFigures::SlowChar &c : f.Slowest)
            slow << tr("%1 — %2 мс").arg(FromAnsi(c.Char)).arg(c.MedianMs);
        lines << tr("Медленнее всего в тренировке знаков (медиана верных ответов): %1.")
                     .arg(slow.join(QStringLiteral(", ")));
    }
    if (f.BestRun) {
        const keyquill::RunRecord &best = *f.BestRun;
        // The call with three arguments fills %1 to %3 in one pass. Each single call after it
        // takes the lowest marker left, so BestWpm, Right and Calls must stay in this order to
        // land in %4, %5 and %6.
        lines << tr("Позывные на скорость: %1%2; лучший — %3, до %4 WPM, верно %5 из %6.")
                     .arg(RussianCount(f.CallRuns, "прогон", "прогона", "прогонов"), timeOf(f.CallRunMs),
                          RussianCount(best.Score, "очко", "очка", "очков"))
                     .arg(best.BestWpm)
                     .arg(best.Right)
                     .arg(best.Calls);
    }
    if (f.SnrTests > 0) {
        QString line =
            tr("Тест SNR: %1%2").arg(RussianCount(f.SnrTests, "тест", "теста", "тестов"), timeOf(f.SnrTestMs));
        // The count and the latest result are separate: tests can be counted while there is no
        // latest threshold, and the line then ends after the count and time.
        if (f.LatestSnr) {
            QString threshold;
            // Db means something different in each case: the SNR below which copy drops under 90
            // %, a level at which it was already under, or the level down to which it held. A
            // Crossed result at −4 reads "точность ниже 90 % при SNR ниже −4 дБ".
            switch (f.LatestSnr->Where) {
            case keyquill::SnrThreshold::Kind::Crossed:
                threshold = tr("точность ниже 90 % при SNR ниже %1").arg(dbText(f.LatestSnr->Db));
                break;
            case keyquill::SnrThreshold::Kind::NeverSolid:
                threshold = tr("ниже 90 % уже при %1").arg(dbText(f.LatestSnr->Db));
                break;
            case keyquill::SnrThreshold::Kind::NeverFell:
                threshold = tr("не ниже 90 % до %1").arg(dbText(f.LatestSnr->Db));
                break;
            }
            // The time is turned into local time before its date is taken, so a test near midnight
            // is listed under the learner's own day.
            line += tr("; последний (%1): %2")
                        .arg(QLocale(QLocale::Russian).toString(f.LatestSnrWhen.toLocalTime().date(),
                                                                QStringLiteral("d MMMM")),
                             threshold);
        }
        lines << line + QLatin1Char('.');
    }
    return lines.join(QLatin1Char('\n'));
}
