// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/DrillDialog.h"

#include "core/ScoreFigures.h"
#include "playback/MorsePlayer.h"
#include "widgets/Ansi.h"

#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using std::chrono::milliseconds;

// Runs a drill in which one character sounds, the learner presses its key, and the reaction time
// and accuracy are added to the figures. The phase steers it: Start() enters Shown and sets a
// timer, whose timeout calls next() to sound a character in Listening. A key reaches answer()
// through the event filter on the pad; a right one returns to Shown, a wrong one goes through
// Replaying first. The player's signals tell the session when the sound ended and close the
// replay. After each accepted answer, restored history or change of goal, the chart and the table
// are filled again from the drill's figures.
constexpr int kMinGoalMs = 100;
constexpr int kMaxGoalMs = 5000;

// The first two colour a bar by whether its median is within the goal, the goal itself included;
// the last two colour the character on the answer pad.
const QColor kQuickColor(50, 140, 60);
const QColor kSlowColor(230, 140, 0);
const QColor kGoalColor(200, 0, 0);
const QColor kRightColor(0, 110, 0);
const QColor kWrongColor(180, 0, 0);

// Runs in the constructor's initialiser list, so settings that fail the check throw before the
// constructor's body builds a widget. The lead-in is replaced before the check, so what is checked
// is what will be played.
keyquill::MorseSettings drillSettings(keyquill::MorseSettings settings)
{
    settings.LeadInMs = DrillDialog::kLeadInMs;
    if (const auto problem = keyquill::ValidateMorseSettings(settings))
        throw std::invalid_argument(problem->Message);
    return settings;
}

// Keeps fractions of a millisecond, so that scaling and rounding are left to the callers.
double inMs(keyquill::DrillDuration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// "0,42 с", as the Russian interface writes seconds.
QString seconds(keyquill::DrillDuration d)
{
    // The locale is fixed, so the decimal comma does not depend on the system: 1234 ms becomes
    // 1.234 and is shown as "1,23 с".
    return DrillDialog::tr("%1 с").arg(QLocale(QLocale::Russian).toString(inMs(d) / 1000.0, 'f', 2));
}

// Needs at least one attempt, which callers check first. Starting from 100.0 makes the whole sum
// floating point: 7 right of 8 gives 87.5, not a truncated 87.
QString accuracyPercent(const keyquill::DrillFigures &f)
{
    return QString::fromStdString(keyquill::FormatAccuracy(100.0 * f.Right / f.Attempts, ','));
}

QFont characterFont()
{
    // The fixed font tells 0 from О and Й from И, which a drill of digits
    // and Cyrillic letters must.
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

}  // namespace

// The answer field: the keys of the drill go here, and the character is
// shown here once answered. A label that takes the focus, with a frame that
// shows it has it.
class AnswerPad : public QLabel
{
public:
    AnswerPad()
    {
        // A label takes no focus by default, and without focus no key press would reach the pad or
        // the filter on it.
        setFocusPolicy(Qt::StrongFocus);
        setAlignment(Qt::AlignCenter);
        setFrameShape(QFrame::StyledPanel);
        QFont big = characterFont();
        big.setPointSize(48);
        setFont(big);
        // The least size comes from the font and not from the text, so an empty pad has the same
        // room as one that shows a character.
        const int side = QFontMetrics(big).height() * 2;
        setMinimumSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        // The pen is 3 pixels wide and centred on the rectangle, so the inset of 2 keeps the whole
        // stroke inside the widget.
        painter.drawRect(rect().adjusted(2, 2, -2, -2));
    }
    void focusInEvent(QFocusEvent *event) override
    {
        // The frame depends on hasFocus(), so both focus handlers ask for a repaint; otherwise it
        // could appear or vanish late.
        QLabel::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLabel::focusOutEvent(event);
        update();
    }
};

// Bars of each character's median reaction, against the goal line, with
// the character and its accuracy under its bar. A character with no right
// answer has no bar.
class DrillChart : public QWidget
{
public:
    DrillChart()
    {
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
        setMinimumHeight(160);
    }

    void SetFigures(std::vector<keyquill::DrillFigures> figures, milliseconds goal)
    {
        m_figures = std::move(figures);
        m_goal = goal;
        // Room under each bar for its character, however many there are.
        setMinimumWidth(axisWidth() + int(m_figures.size()) * slotWidth() + 8);
        // Reads the figures and the goal just stored, so it has to follow both assignments.
        describe();
        update();
    }

    // The hint is never below the minimum width, which grows with the number of characters.
    QSize sizeHint() const override { return {std::max(minimumWidth(), 420), 200}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QFontMetrics text(font());
        const QFont charFont = characterFont();
        const QFontMetrics charText(charFont);
        const double top = scaleMs();
        // The line of text left free above holds the upper half of the top scale label, which is
        // centred on the end of the axis. Below the plot there is room for the character and for
        // its accuracy.
        const QRect plot(axisWidth(), text.height(), width() - axisWidth() - 4,
                         height() - text.height() - charText.height() - text.height() - 6);
        // Leaving here when there are no figures also keeps the slot width below from being
        // divided by zero.
        if (plot.height() < 10 || m_figures.empty())
            return;
        // Pixel rows grow downwards, so a longer time gives a smaller y. With a scale of 1000 ms
        // and a plot 200 pixels high, 500 ms lies 100 pixels above the bottom line.
        const auto yOf = [&](double ms) { return plot.bottom() - ms / top * plot.height(); };

        painter.setPen(palette().color(QPalette::Text));
        const QLocale russian(QLocale::Russian);
        for (double ms : {0.0, top}) {
            const QString label = tr("%1 с").arg(russian.toString(ms / 1000.0, 'f', 1));
            painter.drawText(QRect(0, int(yOf(ms)) - text.height() / 2, axisWidth() - 4, text.height()),
                             Qt::AlignRight | Qt::AlignVCenter, label);
        }
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(plot.bottomLeft(), plot.bottomRight());
        painter.drawLine(plot.bottomLeft(), plot.topLeft());

        // The slots share the real width of the plot, so they spread out when the widget is wider
        // than its minimum.
        const double slot = double(plot.width()) / double(m_figures.size());
        for (std::size_t i = 0; i < m_figures.size(); ++i) {
            const keyquill::DrillFigures &f = m_figures[i];
            const double left = plot.left() + slot * double(i);
            if (f.MedianReaction) {
                // The scale stops at 10 seconds, so a slower median is cut to the top of the plot.
                // The colour stays right, as the goal cannot be set above 5000 ms and a cut bar is
                // still over it.
                const double ms = std::min(inMs(*f.MedianReaction), top);
                const QRectF bar(left + slot * 0.2, yOf(ms), slot * 0.6, plot.bottom() - yOf(ms));
                painter.fillRect(bar, ms <= double(m_goal.count()) ? kQuickColor : kSlowColor);
            }
            painter.setPen(palette().color(QPalette::Text));
            painter.setFont(charFont);
            painter.drawText(QRectF(left, plot.bottom() + 3, slot, charText.height()), Qt::AlignCenter,
                             FromAnsi(f.Char));
            painter.setFont(font());
            // A character not tried yet gets a dash, which also avoids a division by zero.
            const QString accuracy =
                f.Attempts > 0 ? QString::number(keyquill::AccuracyTenths(100.0 * f.Right / f.Attempts) / 10)
                               : QStringLiteral("—");
            // Where the slots are too narrow for it, the table has it.
            if (text.horizontalAdvance(accuracy) <= slot)
                painter.drawText(QRectF(left, plot.bottom() + 3 + charText.height(), slot, text.height()),
                                 Qt::AlignCenter, accuracy);
        }

        // Over the bars, so that it shows which of them reach past it.
        const double goalY = yOf(double(m_goal.count()));
        painter.setPen(QPen(kGoalColor, 2));
        painter.drawLine(QPointF(plot.left(), goalY), QPointF(plot.right(), goalY));
    }

private:
    // Measured on a label with two digits before the comma, since the scale can reach "10,0 с".
    int axisWidth() const { return fontMetrics().horizontalAdvance(QStringLiteral("00,0 с")) + 8; }
    // Narrow enough that a whole ladder of 46 characters fits a screen.
    int slotWidth() const { return QFontMetrics(characterFont()).horizontalAdvance(QLatin1Char('W')) + 8; }

    // The top of the scale: above the goal and the slowest median, in steps
    // of a quarter second, so that the goal line never sits at the top.
    double scaleMs() const
    {
        double highest = double(m_goal.count()) * 1.5;
        for (const keyquill::DrillFigures &f : m_figures) {
            if (f.MedianReaction)
                highest = std::max(highest, inMs(*f.MedianReaction) * 1.1);
        }
        // With a goal of 1000 ms the start is 1500; a slowest median of 1700 raises it to 1870,
        // which rounds up to 2000. The largest goal, 5000 ms, needs 7500, so the limit of 10000
        // never cuts off the goal line.
        return std::min(std::ceil(highest / 250.0) * 250.0, 10000.0);
    }

    // What the chart shows, in words, for a screen reader.
    void describe()
    {
        QStringList slow;
        bool anyRight = false;
        for (const keyquill::DrillFigures &f : m_figures) {
            // With no right answer there is no time to compare, just as there is no bar; if that
            // holds for every character, the text says so instead of praising the speed.
            if (!f.MedianReaction)
                continue;
            anyRight = true;
            // Strictly greater, to agree with the bars: a median equal to the goal counts as
            // within it.
            if (*f.MedianReaction > m_goal)
                slow << QStringLiteral("%1 %2").arg(FromAnsi(f.Char), seconds(*f.MedianReaction));
        }
        const QString goal = tr("Цель: %1.").arg(seconds(m_goal));
        QString what;
        if (!anyRight)
            what = tr("Верных ответов ещё нет.");
        else if (slow.isEmpty())
            what = tr("Все знаки в пределах цели.");
        else
            what = tr("Медленнее цели: %1.").arg(slow.join(QStringLiteral(", ")));
        setAccessibleDescription(goal + QLatin1Char(' ') + what);
    }

    // The class has no Q_OBJECT, so the inherited tr() would look the strings up under another
    // class; this keeps them in the dialog's translation context.
    static QString tr(const char *text) { return DrillDialog::tr(text); }

    std::vector<keyquill::DrillFigures> m_figures;
    milliseconds m_goal{DrillDialog::kDefaultGoalMs};
};

// Each of m_settings, m_session and m_drill is built from the one before, and members are
// initialised in order of declaration, so they must be declared in that order. The function handed
// to the session reads m_player only when called, and the player is created further down, so the
// session must not ask for a sample's time until then.
DrillDialog::DrillDialog(std::string_view chars, const keyquill::MorseSettings &settings, QWidget *parent,
                         keyquill::DrillClock clock, const keyquill::SeedSource &seedSource)
    : QDialog(parent), m_settings(drillSettings(settings)),
      m_session(chars, m_settings, seedSource, std::move(clock),
                [this](std::int64_t sample) { return m_player->SampleTime(sample); }, milliseconds(kDefaultGoalMs)),
      m_drill(m_session.Drill())
{
    setObjectName(QStringLiteral("DrillDlg"));
    setWindowTitle(tr("Тренировка знаков"));
    auto *layout = new QVBoxLayout(this);

    m_result = new QLabel;
    // The line quotes the key that was pressed, and a sign such as < must not be taken for markup.
    m_result->setTextFormat(Qt::PlainText);
    m_result->setObjectName(QStringLiteral("Result"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_result);

    auto *row = new QHBoxLayout;
    m_pad = new AnswerPad;
    m_pad->setObjectName(QStringLiteral("Answer"));
    m_pad->setAccessibleName(tr("Ответ: клавиша прозвучавшего знака"));
    // The pad handles no keys itself; its key presses are dealt with in eventFilter().
    m_pad->installEventFilter(this);
    row->addWidget(m_pad);
    auto *side = new QVBoxLayout;
    m_start = new QPushButton(tr("&Начать"));
    m_start->setObjectName(QStringLiteral("Start"));
    m_start->setToolTip(tr("Начать или остановить тренировку (Пробел или Enter в поле ответа)"));
    m_start->setAccessibleDescription(m_start->toolTip());
    side->addWidget(m_start);
    auto *form = new QFormLayout;
    m_goal = new QSpinBox;
    m_goal->setObjectName(QStringLiteral("Goal"));
    m_goal->setRange(kMinGoalMs, kMaxGoalMs);
    m_goal->setSingleStep(50);
    // Set before valueChanged is connected, so goalChanged() does not run during construction. The
    // session was given the same default in the initialiser list, and the two must stay equal.
    m_goal->setValue(kDefaultGoalMs);
    m_goal->setToolTip(tr("Ответ не дольше цели считается быстрым: такой знак звучит реже"));
    m_goal->setAccessibleDescription(m_goal->toolTip());
    form->addRow(tr("&Цель, мс:"), m_goal);
    side->addLayout(form);
    side->addStretch();
    row->addLayout(side, 1);
    layout->addLayout(row);

    m_message = new QLabel;
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);

    auto *figures = new QGroupBox(tr("Итоги по знакам"));
    figures->setObjectName(QStringLiteral("FiguresBox"));
    auto *figuresLayout = new QVBoxLayout(figures);
    m_chart = new DrillChart;
    m_chart->setObjectName(QStringLiteral("Chart"));
    m_chart->setAccessibleName(tr("Медианное время реакции по знакам"));
    figuresLayout->addWidget(m_chart);
    m_table = new QTableWidget(0, 5);
    m_table->setObjectName(QStringLiteral("Figures"));
    m_table->setAccessibleName(tr("Итоги по знакам"));
    m_table->setHorizontalHeaderLabels(
        {tr("Знак"), tr("Попыток"), tr("Верно"), tr("Точность, %"), tr("Медиана реакции")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Tab then leaves the table for the next control instead of walking through its cells.
    m_table->setTabKeyNavigation(false);
    figuresLayout->addWidget(m_table, 1);
    layout->addWidget(figures, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(tr("Закр&ыть"));
    layout->addWidget(buttons);
    // Enter on the answer field starts the drill; it must never close it.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    m_player = new MorsePlayer(this, MorsePlayer::kPromptBufferMs);
    // One timeout leads to one character; the next wait begins only after an answer or a replay.
    m_nextTimer.setSingleShot(true);
    connect(&m_nextTimer, &QTimer::timeout, this, [this] {
        // A timeout counts only while an answer is shown or the first character is awaited, so it
        // cannot cut into a sound or revive a stopped drill.
        if (m_phase == Phase::Shown)
            next();
    });
    connect(m_player, &MorsePlayer::progressed, this, &DrillDialog::checkSoundEnd);
    connect(m_player, &MorsePlayer::ended, this, [this] {
        // The end of the sound is passed on before the phase is looked at. After a first sounding
        // the phase is Listening or already past it, and no new character is started from here.
        checkSoundEnd();
        if (m_phase == Phase::Replaying)
            replayOver();
    });
    connect(m_player, &MorsePlayer::failed, this, &DrillDialog::playbackFailed);
    connect(m_player, &MorsePlayer::recovered, this, [this] { m_message->hide(); });
    connect(m_start, &QPushButton::clicked, this, [this] { Running() ? StopDrill() : Start(); });
    connect(m_goal, &QSpinBox::valueChanged, this, &DrillDialog::goalChanged);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Only a notice: the drill can still be started, and playbackFailed() keeps it going without
    // sound.
    if (MorsePlayer::OutputDevice().isNull()) {
        m_message->setText(tr("Звук не воспроизводится: нет звукового устройства или звукового сервера."));
        m_message->show();
    }
    showResult(tr("Нажмите Пробел или Enter, чтобы начать. Прозвучит знак — нажмите его клавишу; "
                  "латинская буква годится за русскую с тем же кодом."));
    showFigures();
    m_pad->setFocus();
}

DrillDialog::~DrillDialog()
{
    // The player, a child, goes only after this has run; what it says while
    // it stops must not reach a dialog that is half gone.
    m_player->disconnect(this);
    m_player->Stop();
}

void DrillDialog::RestoreAnswers(const std::vector<keyquill::DrillAnswer> &answers)
{
    // Goes straight to the drill and not through answer(), so m_answered is not called again for
    // answers already given. The figures are drawn once, after the last.
    for (const keyquill::DrillAnswer &a : answers)
        m_drill.Restore(a);
    showFigures();
}

std::chrono::milliseconds DrillDialog::Goal() const
{
    return milliseconds(m_goal->value());
}

void DrillDialog::SetGoal(std::chrono::milliseconds goal)
{
    // Clamped in the wide type before the cast to int, so a huge value cannot overflow: 20 ms
    // becomes 100 and 60000 ms becomes 5000. The spin box then passes a changed value on through
    // goalChanged().
    m_goal->setValue(int(std::clamp<std::chrono::milliseconds::rep>(goal.count(), kMinGoalMs, kMaxGoalMs)));
}

void DrillDialog::Start()
{
    // A second start would throw away the phase of the character now sounding and set the timer
    // again.
    if (Running())
        return;
    m_start->setText(tr("&Остановить"));
    m_pad->setFocus();
    showResult(tr("Начали: нажимайте клавишу каждого прозвучавшего знака."));
    // The first character after a moment, not over the words just said.
    m_phase = Phase::Shown;
    m_nextTimer.start(kAfterRightMs);
}

void DrillDialog::StopDrill()
{
    if (!Running())
        return;
    // The timer and the phase are dealt with before the player stops, so an end signalled during
    // Stop() finds the drill idle and sets off nothing.
    m_nextTimer.stop();
    m_phase = Phase::Idle;
    m_session.Stop();
    m_player->Stop();
    m_start->setText(tr("&Начать"));
    showResult(tr("Остановлено. Пробел или Enter — продолжить."));
}

void DrillDialog::done(int result)
{
    // Accepting, rejecting and closing a dialog all pass through done(), so the sound and the
    // timer stop whichever way it is closed.
    StopDrill();
    QDialog::done(result);
}

bool DrillDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_pad || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Mnemonics and shortcuts go their way.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (!Running())
            Start();
        return true;
    }
    // Escape, Tab and the like have no printable text: the dialog takes them.
    const QString text = key->text();
    // Only a single printable UTF-16 unit counts as an answer; a key that yields no text or
    // several units goes on to the usual handling.
    if (text.size() != 1 || !text[0].isPrint() || text[0].isSpace())
        return false;
    // A character the code page lacks cannot be any that sounds: a wrong key.
    answer(text);
    return true;
}

void DrillDialog::next()
{
    m_phase = Phase::Listening;
    // Waiting for the key: an ellipsis rather than a question mark, which
    // may well be one of the characters.
    m_pad->setPalette(palette());
    m_pad->setText(QStringLiteral("…"));
    // The session keeps the character it hands out, and Answer() later judges the key against it.
    sound(m_session.Next());
}

// The character is a single byte in the ANSI code page. The view points at the parameter, so it is
// valid only until Play() returns.
void DrillDialog::sound(char c)
{
    // A failure comes back as failed(), at once when there is no output.
    m_player->Play(std::string_view(&c, 1), m_settings, keyquill::MorseSigns::Extended);
}

// Called at each report of progress as well as at the end, so the session can notice the end of
// the sound before the player is done.
void DrillDialog::checkSoundEnd()
{
    m_session.CheckSoundEnd();
}

// For when playback fails and no sample time can be waited for: the reaction is then counted from
// this moment.
void DrillDialog::soundEndedNow()
{
    m_session.SoundEndedNow();
}

void DrillDialog::answer(const QString &pressed)
{
    if (m_phase == Phase::Idle) {
        showResult(tr("Тренировка не идёт: нажмите Пробел или Enter, чтобы начать."));
        return;
    }
    // Keys pressed while an answer is shown or replayed are dropped, so a double press is not
    // counted as an answer to the next character.
    if (m_phase != Phase::Listening)
        return;
    // The session may decline the key; then nothing is recorded and the drill keeps listening.
    const std::optional<keyquill::DrillAnswer> given = m_session.Answer(pressed);
    if (!given)
        return;
    const keyquill::DrillAnswer a = *given;
    const QString sent = FromAnsi(a.Sent);
    m_pad->setText(sent);
    QPalette colours = m_pad->palette();
    colours.setColor(QPalette::WindowText, a.Right ? kRightColor : kWrongColor);
    m_pad->setPalette(colours);
    // The receiver is optional, so it is tested before the call. It gets the answer together with
    // the key in the session's own form.
    if (m_answered)
        m_answered(a, DrillSession::KeyOf(pressed));
    showFigures();

    // A zero reaction means the key came before the character ended, so no time is shown.
    // Otherwise, with a goal of 600 ms, an answer at 600 ms is within it and one at 610 ms is
    // called slower.
    if (a.Right) {
        if (a.Reaction == keyquill::DrillDuration::zero())
            showResult(tr("Верно: %1, раньше конца знака.").arg(sent));
        else if (a.Reaction > m_drill.Goal())
            showResult(tr("Верно: %1, %2 — медленнее цели.").arg(sent, seconds(a.Reaction)));
        else
            showResult(tr("Верно: %1, %2.").arg(sent, seconds(a.Reaction)));
        m_phase = Phase::Shown;
        m_nextTimer.start(kAfterRightMs);
        return;
    }
    showResult(tr("Неверно: нажато %1, звучал знак %2. Он звучит ещё раз.").arg(pressed, sent));
    // Set before the sound starts, because a failure may come back from within that call, and
    // playbackFailed() moves on only if it finds this phase.
    m_phase = Phase::Replaying;
    sound(a.Sent);
}

void DrillDialog::replayOver()
{
    // The end of a replay and a failure can both lead here; the first one changes the phase, so
    // the second does not set the timer again.
    if (m_phase != Phase::Replaying)
        return;
    m_phase = Phase::Shown;
    m_nextTimer.start(kAfterReplayMs);
}

void DrillDialog::playbackFailed(const QString &message)
{
    // Stays visible until the player reports that it has recovered.
    m_message->setText(message);
    m_message->show();
    // With no sound to wait for, the time counts from now, and the drill
    // goes on rather than waiting for an end that never comes.
    soundEndedNow();
    if (m_phase == Phase::Replaying)
        replayOver();
}

void DrillDialog::goalChanged(int ms)
{
    // The drill learns the new goal before its figures are asked for, so chart and table are drawn
    // from its state under that goal.
    m_drill.SetGoal(milliseconds(ms));
    showFigures();
}

void DrillDialog::showFigures()
{
    // One copy of the figures feeds both the chart and the table, so the two always agree.
    const std::vector<keyquill::DrillFigures> figures = m_drill.Figures();
    m_chart->SetFigures(figures, milliseconds(m_goal->value()));
    m_table->setRowCount(int(figures.size()));
    const QFont fixed = characterFont();
    for (int r = 0; r < int(figures.size()); ++r) {
        const keyquill::DrillFigures &f = figures[std::size_t(r)];
        const auto cell = [&](int column, const QString &text) {
            auto *item = new QTableWidgetItem(text);
            item->setTextAlignment(column == 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
            // The table owns its items and deletes the one it replaces, so filling the rows again
            // leaks nothing.
            m_table->setItem(r, column, item);
            return item;
        };
        cell(0, FromAnsi(f.Char))->setFont(fixed);
        cell(1, QString::number(f.Attempts));
        cell(2, QString::number(f.Right));
        // The test keeps accuracyPercent() from dividing by zero for a character not yet tried.
        cell(3, f.Attempts > 0 ? accuracyPercent(f) : QStringLiteral("—"));
        cell(4, f.MedianReaction ? seconds(*f.MedianReaction) : QStringLiteral("—"));
    }
}

void DrillDialog::showResult(const QString &text)
{
    m_result->setText(text);
    // Read out where the focus is, so that the drill can be done by ear.
    m_pad->setAccessibleDescription(text);
}
