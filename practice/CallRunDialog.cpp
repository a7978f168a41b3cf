// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/CallRunDialog.h"

#include "core/LiveBand.h"
#include "playback/MorsePlayer.h"
#include "widgets/Ansi.h"
#include "widgets/PracticeNames.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

keyquill::MorseSettings runSettings(keyquill::MorseSettings settings)
{
    settings.LeadInMs = CallRunDialog::kLeadInMs;
    if (const auto problem = keyquill::ValidateMorseSettings(settings))
        throw std::invalid_argument(problem->Message);
    return settings;
}

QFont callFont()
{
    // The fixed font tells 0 from O, which calls are full of.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(font.pointSize() * 2);
    return font;
}

// The band's seed: the same calls, the same band.
std::uint64_t bandSeed(const std::vector<std::string> &calls)
{
    std::string all;
    for (const std::string &call : calls)
        all += call + ' ';
    return keyquill::TextSeed(all);
}

QString points(int n)
{
    return RussianCount(n, "очко", "очка", "очков");
}

}  // namespace

CallRunDialog::CallRunDialog(std::vector<std::string> calls, const keyquill::MorseSettings &settings,
                             const keyquill::BandSettings &band, std::shared_ptr<CallRunHistory> history,
                             qint64 learner, QWidget *parent, keyquill::RunClock clock,
                             std::shared_ptr<const Clock> wallClock)
    : QDialog(parent), m_settings(runSettings(settings)), m_band(band), m_live(keyquill::HasBackground(band)),
      m_bandSeed(bandSeed(calls)),
      m_session(std::move(calls), settings.Wpm, std::move(clock),
                [this](std::int64_t sample) { return m_player->SampleTime(sample); }, std::move(history), learner,
                std::move(wallClock)),
      m_run(m_session.Run())
{
    setObjectName(QStringLiteral("CallRunDlg"));
    setWindowTitle(tr("Позывные на скорость"));
    auto *layout = new QVBoxLayout(this);

    auto *rule = new QLabel(tr("Позывной звучит — наберите его и нажмите Enter. Верный прибавляет %1 WPM, "
                               "неверный убавляет %1 WPM. Очки: скорость × число знаков позывного; после "
                               "повтора (F5) — половина, за неверный — ничего. Не разобрали — наберите ? и Enter.")
                                .arg(keyquill::kRunWpmStep));
    rule->setObjectName(QStringLiteral("Rule"));
    rule->setWordWrap(true);
    layout->addWidget(rule);

    m_status = new QLabel;
    m_status->setTextFormat(Qt::PlainText);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);

    auto *row = new QHBoxLayout;
    m_answer = new QLineEdit;
    m_answer->setObjectName(QStringLiteral("Answer"));
    m_answer->setAccessibleName(tr("Принятый позывной"));
    m_answer->setFont(callFont());
    m_answer->setMaxLength(40);
    auto *answerLabel = new QLabel(tr("&Позывной:"));
    answerLabel->setBuddy(m_answer);
    row->addWidget(answerLabel);
    row->addWidget(m_answer, 1);
    m_start = new QPushButton(tr("&Начать"));
    m_start->setObjectName(QStringLiteral("Start"));
    m_start->setToolTip(tr("Начать прогон (Enter в пустом поле)"));
    m_start->setAccessibleDescription(m_start->toolTip());
    row->addWidget(m_start);
    m_replay = new QPushButton(tr("Пов&торить"));
    m_replay->setObjectName(QStringLiteral("Replay"));
    m_replay->setToolTip(tr("Прослушать позывной ещё раз, один раз на позывной, за половину очков (F5 или Ctrl+R)"));
    m_replay->setAccessibleDescription(m_replay->toolTip());
    m_replay->setEnabled(false);
    row->addWidget(m_replay);
    layout->addLayout(row);

    m_result = new QLabel;
    m_result->setTextFormat(Qt::PlainText);
    m_result->setObjectName(QStringLiteral("Result"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_result);

    m_message = new QLabel;
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);

    // The end of the run in words, in a field that takes the focus, so that
    // a screen reader reads it line by line.
    m_summary = new QPlainTextEdit;
    m_summary->setObjectName(QStringLiteral("Summary"));
    m_summary->setAccessibleName(tr("Итоги прогона"));
    m_summary->setReadOnly(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_summary->setTabChangesFocus(true);
    m_summary->hide();
    layout->addWidget(m_summary, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(tr("Закр&ыть"));
    layout->addWidget(buttons);
    // Enter answers a call: it must never press a button.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &CallRunDialog::Replay);
    }

    m_player = new MorsePlayer(this, MorsePlayer::kPromptBufferMs);
    m_nextTimer.setSingleShot(true);
    connect(&m_nextTimer, &QTimer::timeout, this, &CallRunDialog::next);
    connect(m_player, &MorsePlayer::progressed, this, &CallRunDialog::checkSound);
    connect(m_player, &MorsePlayer::ended, this, &CallRunDialog::checkSound);
    connect(m_player, &MorsePlayer::failed, this, &CallRunDialog::playbackFailed);
    connect(m_player, &MorsePlayer::keyed, this, [this](unsigned request, qint64 start) {
        if (m_session.Keyed(request, start))
            checkSound();
    });
    connect(m_player, &MorsePlayer::recovered, this, [this] {
        m_message->hide();
        if (m_unsounded)
            resound();
    });
    connect(m_start, &QPushButton::clicked, this, &CallRunDialog::Start);
    connect(m_replay, &QPushButton::clicked, this, &CallRunDialog::Replay);
    connect(m_answer, &QLineEdit::returnPressed, this, [this] {
        switch (m_phase) {
        case Phase::Idle:
            Start();
            break;
        case Phase::Listening:
            answer();
            break;
        case Phase::Between:
            // No need to wait out the pause.
            m_nextTimer.stop();
            next();
            break;
        case Phase::Over:
            break;
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_silent = MorsePlayer::OutputDevice().isNull();
    if (m_silent) {
        m_message->setText(tr("Звук не воспроизводится: нет звукового устройства или звукового сервера."));
        m_message->show();
    }
    showStatus();
    showResult(tr("%1 позывных. Нажмите Enter, чтобы начать.").arg(m_run.Count()));
    m_answer->setFocus();
}

CallRunDialog::~CallRunDialog()
{
    // The player, a child, goes only after this has run; what it says while
    // it stops must not reach a dialog that is half gone.
    m_player->disconnect(this);
    m_player->Stop();
}

void CallRunDialog::Start()
{
    if (m_phase != Phase::Idle)
        return;
    m_start->setEnabled(false);
    m_answer->setFocus();
    showResult(tr("Начали. Слушайте первый позывной."));
    // The first call after a moment, not over the words just said.
    m_phase = Phase::Between;
    m_nextTimer.start(kAfterAnswerMs);
    if (m_live && !m_silent)
        playBand();
}

void CallRunDialog::playBand()
{
    // A failure comes back as failed(), at once when there is no output.
    m_player->PlayBand(m_settings, m_band, m_bandSeed);
}

bool CallRunDialog::Replay()
{
    if (m_phase != Phase::Listening)
        return false;
    // A call not heard yet is sounded again as it was, not replayed.
    if (m_unsounded) {
        resound();
        return true;
    }
    if (!m_run.Replay()) {
        showResult(tr("Повтор уже был: на позывной — один."));
        return false;
    }
    showResult(tr("Повтор: позывной %1 звучит ещё раз, за половину очков.").arg(m_run.Number()));
    m_replay->setEnabled(false);
    m_answer->setFocus();
    sound();
    return true;
}

void CallRunDialog::done(int result)
{
    m_nextTimer.stop();
    m_player->Stop();
    if (Running())
        m_phase = Phase::Idle;
    QDialog::done(result);
}

void CallRunDialog::reject()
{
    // Every call answered: the run is whole, and is kept as at its end.
    if (Running() && m_run.Finished()) {
        m_nextTimer.stop();
        finish();
        QDialog::reject();
        return;
    }
    if (!Running() || m_run.Number() <= 1) {
        QDialog::reject();
        return;
    }
    // No call comes while the question is up.
    const bool between = m_phase == Phase::Between;
    m_nextTimer.stop();
    const int answered = m_run.Number() - 1;
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    tr("Прогон не окончен: %1 из %2. Закрыть и не сохранять его?")
                        .arg(RussianCount(answered, "позывной принят", "позывных принято", "позывных принято"))
                        .arg(m_run.Count()),
                    QMessageBox::NoButton, this);
    QPushButton *discard = box.addButton(tr("Да, закрыть"), QMessageBox::AcceptRole);
    QPushButton *stay = box.addButton(tr("Нет, продолжить"), QMessageBox::RejectRole);
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    box.exec();
    if (box.clickedButton() == discard) {
        QDialog::reject();
        return;
    }
    if (between && m_phase == Phase::Between)
        m_nextTimer.start(kAfterAnswerMs);
    m_answer->setFocus();
}

void CallRunDialog::next()
{
    if (m_run.Finished()) {
        finish();
        return;
    }
    m_phase = Phase::Listening;
    m_callHeard = m_unsounded = false;
    m_answer->setFocus();
    m_replay->setEnabled(true);
    showStatus();
    sound();
}

void CallRunDialog::resound()
{
    if (m_phase != Phase::Listening)
        return;
    m_unsounded = false;
    showResult(tr("Позывной %1 звучит снова.").arg(m_run.Number()));
    sound();
}

bool CallRunDialog::callSounded() const
{
    if (m_silent || m_callHeard)
        return true;
    // Its first element played and nothing has failed since.
    return !m_unsounded && !m_session.StartPending() && m_player->state() == MorsePlayer::State::Playing;
}

void CallRunDialog::sound()
{
    const std::string &call = m_run.Current();
    keyquill::MorseSettings settings = m_settings;
    // The run's speed is the speed of the whole call, its spacing too.
    settings.Wpm = settings.EffectiveWpm = m_run.Wpm();
    const std::uint64_t seed = keyquill::TextSeed(call);
    const keyquill::BandRenderer renderer(call, settings, m_band, seed, keyquill::MorseSigns::Extended);
    const std::vector<keyquill::MorseElement> elements = renderer.Elements();
    m_session.Sounding(elements.front().On, elements.back().Off);
    if (!m_live) {
        // A failure comes back as failed(), at once when there is no output.
        m_player->Play(call, settings, keyquill::MorseSigns::Extended, m_band, seed);
        return;
    }
    // Into the band, which is started again after a failure. A replay
    // takes what still sounds off first.
    if (!m_player->PlaysBand()) {
        playBand();
        if (!m_player->PlaysBand())
            return;
    }
    m_player->Unkey();
    m_session.AwaitKey(m_player->Key(call, settings, keyquill::MorseSigns::Extended, seed));
}

void CallRunDialog::checkSound()
{
    // By the sample the output plays, not by when the sound was handed to
    // it: the output holds a fifth of a second, and takes a while to start.
    const CallRunSession::Heard heard = m_session.CheckSound();
    // Sound again: what was said of a playback that broke off (a stalled
    // band's, which no answer from the device follows) no longer holds.
    if (heard.Started)
        m_message->hide();
    if (heard.Ended)
        m_callHeard = true;
}

void CallRunDialog::soundNow()
{
    m_session.SoundNow();
}

void CallRunDialog::answer()
{
    // A character the code page lacks cannot be in any call: a wrong answer.
    const std::optional<std::string> typed = CallRunSession::TakeAnswer(m_answer->text());
    if (!typed) {
        showResult(tr("Поле пусто: наберите позывной, ? — если не разобрали, или F5 — прослушать ещё раз."));
        return;
    }
    const std::string &given = *typed;
    // A key may come before the output's next report of the sound.
    checkSound();
    if (!callSounded()) {
        // Not scored: what was typed stays for when the call has sounded.
        showResult(m_unsounded ? tr("Позывной %1 не прозвучал и не засчитан: звуковое устройство не отвечает. "
                                    "Когда оно ответит, позывной прозвучит снова (или F5).")
                                     .arg(m_run.Number())
                               : tr("Позывной %1 ещё не прозвучал: ответ не засчитан.").arg(m_run.Number()));
        return;
    }
    // The band goes on; only the call stops.
    if (m_live)
        m_player->Unkey();
    else
        m_player->Stop();
    m_session.Unpend();
    const keyquill::RunAnswer a = m_run.Answer(given);
    // Cleared now: what is typed in the pause is the next call's answer.
    m_answer->clear();
    const QString call = FromAnsi(a.Call);
    QString verdict;
    if (a.Right) {
        verdict = tr("Верно: %1 — %2 (%3 WPM%4).")
                      .arg(call, points(a.Points))
                      .arg(a.Wpm)
                      .arg(a.Replayed ? tr(", после повтора") : QString());
    } else {
        verdict = tr("Неверно: принято %1, звучал %2 — 0 очков.").arg(FromAnsi(a.Typed), call);
    }
    if (!m_run.Finished())
        verdict += QLatin1Char(' ') + tr("Дальше %1 WPM.").arg(m_run.Wpm());
    showResult(verdict);
    m_replay->setEnabled(false);
    showStatus();
    m_phase = Phase::Between;
    m_nextTimer.start(kAfterAnswerMs);
}

void CallRunDialog::finish()
{
    m_phase = Phase::Over;
    m_player->Stop();
    m_replay->setEnabled(false);
    m_answer->setEnabled(false);
    const CallRunSession::Ending ending = m_session.Finish();
    const keyquill::RunResult &result = ending.Result;

    // The verdict once, in the line the learner has been reading; the field
    // below holds the details, whole at the dialog's size.
    const QString verdict = tr("Прогон окончен. Счёт: %1. %2 Верно %3 из %4.")
                                .arg(points(result.Score))
                                .arg(result.BestWpm > 0 ? tr("Лучшая скорость: %1 WPM.").arg(result.BestWpm)
                                                        : tr("Верных позывных нет."))
                                .arg(result.Right)
                                .arg(result.Calls);
    QStringList lines;
    if (result.Missed.empty()) {
        lines << tr("Пропущенных нет.");
    } else {
        lines << tr("Пропущены:");
        for (const keyquill::RunMiss &miss : result.Missed)
            lines << tr("%1 — принято %2").arg(FromAnsi(miss.Call), FromAnsi(miss.Typed));
    }

    if (ending.Best) {
        const keyquill::BestRuns &best = *ending.Best;
        lines << QString()
              << (best.Place > 0 ? tr("Ваши лучшие результаты (этот — %1-й):").arg(best.Place)
                                 : tr("Ваши лучшие результаты (этот в них не вошёл):"));
        for (std::size_t i = 0; i < best.Runs.size(); ++i) {
            const keyquill::RunRecord &r = best.Runs[i];
            lines << tr("%1. %2, %3 WPM, верно %4 из %5, %6")
                         .arg(i + 1)
                         .arg(points(r.Score))
                         .arg(r.BestWpm)
                         .arg(r.Right)
                         .arg(r.Calls)
                         .arg(QDateTime::fromSecsSinceEpoch(r.When).toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        }
        if (!ending.Notes.isEmpty())
            lines << QString() << ending.Notes;
    } else if (!ending.NotKept.isEmpty()) {
        lines << QString() << tr("Результат не сохранён: %1").arg(ending.NotKept);
    }
    m_summary->setPlainText(lines.join(QLatin1Char('\n')));
    m_summary->setAccessibleDescription(verdict);
    showStatus();
    showResult(verdict);
    // Tall enough for every line, up to most of the screen; the dialog grows
    // to hold it rather than hide it behind a scroll bar.
    const QFontMetrics metrics(m_summary->font());
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int frame = 2 * (m_summary->frameWidth() + int(m_summary->document()->documentMargin())) + 4;
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    m_summary->setMinimumHeight(
        std::min(int(lines.size() + 1) * metrics.lineSpacing() + frame, screen.height() * 3 / 5));
    m_summary->setMinimumWidth(std::min(widest + frame + m_summary->verticalScrollBar()->sizeHint().width(),
                                        screen.width() * 4 / 5));
    m_summary->show();
    m_summary->setFocus();
    if (layout())
        layout()->activate();
    resize(size().expandedTo(minimumSizeHint()));
}

void CallRunDialog::playbackFailed(const QString &message)
{
    m_message->setText(message);
    m_message->show();
    if (m_phase == Phase::Listening && !m_silent && !m_callHeard) {
        // Never heard: no answer to it can count.
        m_unsounded = true;
        m_session.Unpend();
        showResult(tr("Позывной %1 не прозвучал: звуковое устройство не отвечает. Когда оно ответит, "
                      "позывной прозвучит снова (или F5).")
                       .arg(m_run.Number()));
        return;
    }
    // With no sound to wait for (none at all, or a replay of a call heard
    // already), the time counts from now.
    soundNow();
}

void CallRunDialog::showStatus()
{
    if (m_run.Finished()) {
        m_status->setText(tr("%1 · счёт %2")
                              .arg(RussianCount(m_run.Count(), "позывной", "позывных", "позывных"))
                              .arg(m_run.Score()));
        return;
    }
    m_status->setText(tr("Позывной %1 из %2 · %3 WPM · счёт %4")
                          .arg(m_run.Number())
                          .arg(m_run.Count())
                          .arg(m_run.Wpm())
                          .arg(m_run.Score()));
}

void CallRunDialog::showResult(const QString &text)
{
    m_result->setText(text);
    // Read out where the focus is, with where the run stands, so that the
    // run can be done by ear.
    m_answer->setAccessibleDescription(text + QLatin1Char(' ') + m_status->text());
}
