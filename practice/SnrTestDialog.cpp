// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/SnrTestDialog.h"

#include "core/BandConditions.h"
#include "core/PracticeText.h"
#include "core/ScoreFigures.h"
#include "core/Scoring.h"
#include "playback/MorsePlayer.h"
#include "widgets/Ansi.h"
#include "widgets/Chart.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// "+4 дБ", "−2,5 дБ", "0 дБ": whole decibels as they are, others to a tenth.
QString dbText(double db)
{
    // Rounding comes before the sign test, so −0.04 is shown as "0 дБ" and never as a negative
    // zero. The number is formatted from its absolute value and the sign added by hand, which
    // gives a real minus, U+2212. Comparing with the whole value decides on the decimal: −2.5
    // gives "−2,5 дБ", 4 gives "+4 дБ".
    const double tenths = std::round(db * 10) / 10;
    const QLocale russian(QLocale::Russian);
    QString number = russian.toString(std::abs(tenths), 'f', tenths == std::round(tenths) ? 0 : 1);
    if (tenths > 0)
        number.prepend(QLatin1Char('+'));
    else if (tenths < 0)
        number.prepend(QChar(0x2212));
    return number + QStringLiteral(" дБ");
}

// Cut down to tenths as every other screen shows a score.
QString percentText(double accuracy)
{
    return QString::fromStdString(keyquill::FormatAccuracy(accuracy, ',')) + QStringLiteral(" %");
}

// The figure of a test in words.
QString thresholdText(const keyquill::SnrThreshold &t)
{
    // The words follow on from a label such as "Порог 90 %:" in showResult. For a Crossed result
    // at −4 they begin "−4 дБ: ниже этого SNR".
    switch (t.Where) {
    case keyquill::SnrThreshold::Kind::Crossed:
        return SnrTestDialog::tr("%1: ниже этого SNR точность падает ниже 90 %.").arg(dbText(t.Db));
    case keyquill::SnrThreshold::Kind::NeverSolid:
        // %1 stands twice in this text and in the next one; a single arg call fills both places.
        return SnrTestDialog::tr("выше %1: уже при %1 точность ниже 90 %.").arg(dbText(t.Db));
    case keyquill::SnrThreshold::Kind::NeverFell:
        return SnrTestDialog::tr("ниже %1: до %1 точность не ниже 90 %.").arg(dbText(t.Db));
    }
    // Reached only by a value outside the three kinds; the text is then empty.
    return {};
}

}  // namespace

// The session decides which block is due and what is scored and kept; this dialog draws the
// groups, plays them and shows the results. m_steps is a reference to the session's own list, so
// m_session has to stay declared before it in the class: members are initialised in the order of
// declaration.
SnrTestDialog::SnrTestDialog(std::shared_ptr<SnrTestHistory> history, qint64 learner,
                             const keyquill::MorseSettings &sound, const keyquill::SetChoice &choice,
                             QWidget *parent, keyquill::SeedSource seedSource, Clock clock,
                             std::shared_ptr<const ::Clock> wallClock)
    : QDialog(parent), m_session(std::move(history), learner, sound, std::move(clock), std::move(wallClock)),
      m_sound(sound), m_choice(choice), m_seedSource(std::move(seedSource)), m_steps(m_session.Steps())
{
    setObjectName(QStringLiteral("SnrTestDlg"));
    setWindowTitle(tr("Тест SNR"));
    auto *layout = new QVBoxLayout(this);

    // The count, the group number and the two limits come from the session and the constants that
    // drive the test, so the text follows when those change.
    m_intro = new QLabel(tr("%1 блоков по %2 группы, каждый следующий тише на фоне шума: от %3 до %4 "
                            "(сигнал к шуму в полосе 500 Гц; только шум, без замираний и помех). "
                            "Примите блок, введите его и нажмите Enter — следующий блок звучит сразу.")
                             .arg(m_steps.size())
                             .arg(keyquill::kSnrTestGroups)
                             .arg(dbText(keyquill::kSnrTestFromDb), dbText(keyquill::kSnrTestToDb)));
    m_intro->setObjectName(QStringLiteral("Intro"));
    m_intro->setWordWrap(true);
    layout->addWidget(m_intro);

    auto *blockRow = new QHBoxLayout;
    m_blockInfo = new QLabel;
    m_blockInfo->setTextFormat(Qt::PlainText);
    m_blockInfo->setObjectName(QStringLiteral("BlockInfo"));
    m_start = new QPushButton(tr("&Начать"));
    m_start->setObjectName(QStringLiteral("Start"));
    m_play = new QPushButton(tr("&Прослушать ещё раз"));
    m_play->setObjectName(QStringLiteral("Play"));
    m_play->setToolTip(tr("Блок с начала (Ctrl+P)"));
    m_play->setAccessibleDescription(m_play->toolTip());
    blockRow->addWidget(m_blockInfo, 1);
    blockRow->addWidget(m_start);
    blockRow->addWidget(m_play);
    layout->addLayout(blockRow);

    auto *copyRow = new QHBoxLayout;
    m_copy = new QLineEdit;
    m_copy->setObjectName(QStringLiteral("Copy"));
    m_copy->setAccessibleName(tr("Принятый блок"));
    auto *copyLabel = new QLabel(tr("Прин&ято:"));
    copyLabel->setBuddy(m_copy);
    m_check = new QPushButton(tr("Про&верить"));
    m_check->setObjectName(QStringLiteral("Check"));
    copyRow->addWidget(copyLabel);
    copyRow->addWidget(m_copy, 1);
    copyRow->addWidget(m_check);
    layout->addLayout(copyRow);

    // Every block's result as text, as the screen reader reads it.
    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("Log"));
    m_log->setReadOnly(true);
    m_log->setAccessibleName(tr("Результаты блоков"));
    // Tab moves on to the next widget instead of being kept by the text box, so the keyboard can
    // pass through the log.
    m_log->setTabChangesFocus(true);
    m_log->setMaximumHeight(m_log->fontMetrics().height() * 6);
    layout->addWidget(m_log);

    m_headline = new QLabel;
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setObjectName(QStringLiteral("Headline"));
    m_headline->setWordWrap(true);
    m_headline->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_headline->setFocusPolicy(Qt::StrongFocus);
    m_headline->setAccessibleName(tr("Итог теста"));
    // Stays hidden until showResult has a line to put in it.
    m_headline->hide();
    layout->addWidget(m_headline);

    m_chart = new Chart;
    m_chart->setObjectName(QStringLiteral("Curve"));
    m_chart->SetTitle(tr("Точность приёма, % по SNR"));
    m_chart->SetValueText(percentText);
    layout->addWidget(m_chart, 1);

    m_message = new QLabel;
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);

    auto *bottom = new QHBoxLayout;
    m_finish = new QPushButton(tr("&Закончить тест"));
    m_finish->setObjectName(QStringLiteral("Finish"));
    m_finish->setToolTip(tr("Закончить на этом блоке и сохранить то, что проверено"));
    m_finish->setAccessibleDescription(m_finish->toolTip());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(tr("Закр&ыть"));
    bottom->addWidget(m_finish);
    bottom->addWidget(buttons, 1);
    layout->addLayout(bottom);
    // Enter in the copy checks it and nothing else.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        // Push buttons in a QDialog are auto-default, so Enter in the line edit would press one of
        // them besides sending returnPressed. The loop sees the buttons that exist by now, Close
        // among them; a button added later needs the same two calls.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    m_player = new MorsePlayer(this);
    auto *replay = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(replay, &QShortcut::activated, this, [this] {
        // The shortcut belongs to the dialog and not to the button, so it has to check the
        // button's state itself. That keeps Ctrl+P idle before the start and after the end.
        if (m_play->isEnabled())
            playBlock();
    });
    connect(m_start, &QPushButton::clicked, this, &SnrTestDialog::startClicked);
    connect(m_play, &QPushButton::clicked, this, &SnrTestDialog::playBlock);
    connect(m_check, &QPushButton::clicked, this, &SnrTestDialog::checkBlock);
    connect(m_copy, &QLineEdit::returnPressed, this, &SnrTestDialog::checkBlock);
    connect(m_finish, &QPushButton::clicked, this, &SnrTestDialog::finish);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_player, &MorsePlayer::failed, this, &SnrTestDialog::playbackFailed);
    // An end reported when no test is running does not count as a block heard.
    connect(m_player, &MorsePlayer::ended, this, [this] { m_blockHeard = m_session.Running(); });
    // Once the output works again, a block that has not been heard to its end starts over. One
    // already heard is not repeated, as the learner may be typing its copy.
    connect(m_player, &MorsePlayer::recovered, this, [this] {
        showMessage(QString());
        if (m_session.Running() && !m_blockHeard)
            playBlock();
    });
    // Decided once, when the dialog opens. A device lost later does not make the test silent:
    // playBlock then marks the block as failed, and it cannot be checked until it sounds.
    m_silent = MorsePlayer::OutputDevice().isNull();

    m_play->setEnabled(false);
    m_copy->setEnabled(false);
    m_check->setEnabled(false);
    m_finish->setEnabled(false);
    m_blockInfo->setText(tr("Блоков: %1.").arg(m_steps.size()));
    // Shows the earlier tests before this one starts. It uses the chart, the headline and the
    // message label, so it must come after they are made.
    showResult();
    m_start->setFocus();
}

SnrTestDialog::~SnrTestDialog()
{
    // The player is a child of this dialog and is destroyed by the QObject base, after the members
    // here are gone. Disconnecting before Stop keeps its last signals from calling into a dialog
    // that is half destroyed.
    m_player->disconnect(this);
    m_player->Stop();
}

void SnrTestDialog::done(int result)
{
    // Accepting and rejecting a dialog both come through done, so the sound stops whichever way it
    // is closed.
    m_player->Stop();
    QDialog::done(result);
}

// An empty message hides the label, which is how callers clear an earlier one.
void SnrTestDialog::showMessage(const QString &message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

void SnrTestDialog::playbackFailed(const QString &message)
{
    // Only a block still waiting to be heard is marked as failed, which makes blockSounded refuse
    // it. After it has been heard, after the test, or in a test without an output, the message is
    // shown and the scoring is left alone.
    if (m_session.Running() && !m_blockHeard && !m_silent) {
        m_blockFailed = true;
        showMessage(message + QLatin1Char('\n')
                    + tr("Блок %1 не прозвучал и не будет засчитан, пока не прозвучит: когда устройство "
                         "ответит, он зазвучит снова (или Ctrl+P).")
                          .arg(m_session.Block() + 1));
        return;
    }
    showMessage(message);
}

bool SnrTestDialog::blockSounded() const
{
    // A full hearing counts for good, even while a replay is under way. Otherwise the block may be
    // checked before its end, as soon as its first element has begun: with m_firstSample at 800,
    // 800 samples played are not enough and 801 are. The noise before the first element therefore
    // does not count.
    if (m_silent || m_blockHeard)
        return true;
    // Playing, and the output has reached its first element.
    return !m_blockFailed && m_player->state() == MorsePlayer::State::Playing
           && m_player->PlayedSamples() > m_firstSample;
}

void SnrTestDialog::startClicked()
{
    // The session must be running before the rest: showResult asks it whether a test is on, and
    // loadBlock and playBlock ask it for the current block.
    m_session.Start();
    m_log->clear();
    m_headline->hide();
    m_start->setEnabled(false);
    m_play->setEnabled(true);
    m_copy->setEnabled(true);
    m_check->setEnabled(true);
    m_finish->setEnabled(true);
    showResult();
    loadBlock();
}

// Prepares the session's current block and plays it: draws the groups, joins them into the text to
// send, finds where the first element starts, resets the flags of the block before and ends in
// playBlock. It is called from startClicked and after each check that leaves blocks to do.
void SnrTestDialog::loadBlock()
{
    // Each block its own groups: a seed of its own from the source.
    const std::size_t block = m_session.Block();
    const keyquill::SeedSource seeds = [this, block] {
        // The block's index is added so that a source giving the same number twice still leads to
        // different seeds: 1000 for the first two blocks becomes 1000 and 1001.
        return m_seedSource() + static_cast<std::uint32_t>(block);
    };
    keyquill::PracticeText text;
    try {
        text = keyquill::DrawPracticeText(keyquill::kSnrTestGroups, m_choice, seeds);
    } catch (const std::exception &) {
        // A set that draws nothing (an empty custom set) gives way to letters.
        text = keyquill::DrawPracticeText(keyquill::kSnrTestGroups, keyquill::SetChoice{}, seeds);
    }
    // Catches a set that yields nothing without throwing. The check for an empty list comes first
    // because front() must not be called on one.
    if (text.Groups.empty() || text.Groups.front().empty())
        text = keyquill::DrawPracticeText(keyquill::kSnrTestGroups, keyquill::SetChoice{}, seeds);
    m_groups = text.Groups;
    // The groups alone: no prefix or sign-off to copy through the noise.
    m_text.clear();
    // The space goes before every group but the first, so "ABC" and "DEF" become "ABC DEF" with
    // nothing at either end.
    for (const std::string &group : m_groups)
        m_text += (m_text.empty() ? "" : " ") + group;
    try {
        // This renderer is made only to learn at which sample the first element turns on. It takes
        // the same text, sound and signs as the Play call in playBlock; if they differed,
        // blockSounded would compare against the wrong place.
        m_firstSample =
            keyquill::MorseRenderer(m_text, m_sound, keyquill::MorseSigns::Extended).Elements().front().On;
    } catch (const std::exception &) {
        m_firstSample = 0;  // it cannot sound: playBlock says why
    }
    // Cleared before playBlock, or a hearing of the previous block would let this one be checked
    // unheard.
    m_blockHeard = m_blockFailed = false;
    m_blockInfo->setText(tr("Блок %1 из %2: SNR %3.")
                             .arg(block + 1)
                             .arg(m_steps.size())
                             .arg(dbText(m_steps[block])));
    m_copy->clear();
    m_copy->setFocus();
    playBlock();
}

// Plays the current block from its beginning, for the first time or again. It is reached from
// loadBlock, the button, the shortcut and the player's recovery, so it checks for itself that a
// test is running.
void SnrTestDialog::playBlock()
{
    if (!m_session.Running())
        return;
    m_player->Stop();
    if (MorsePlayer::OutputDevice().isNull()) {
        // The device went away during the test. A block heard to its end earlier can still be
        // checked; one that was not is marked as failed. In a test that began without an output
        // nothing is marked, so its blocks can still be checked.
        if (!m_silent)
            m_blockFailed = !m_blockHeard;
        showMessage(tr("Звук не воспроизводится: нет звукового устройства или звукового сервера."));
        return;
    }
    // A new attempt wipes out the earlier failure, so the block can count once it sounds.
    m_blockFailed = false;
    keyquill::BandSettings noise;
    const std::size_t block = m_session.Block();
    // The SNR is the one setting changed; the other band settings keep their defaults.
    noise.SnrDb = m_steps[block];
    try {
        // The noise seed depends only on the text and the block's index, so a replay asks for the
        // same noise as the first playing.
        m_player->Play(m_text, m_sound, keyquill::MorseSigns::Extended, noise,
                       keyquill::TextSeed(m_text) + block);
    } catch (const std::exception &error) {
        showMessage(tr("Блок нельзя озвучить: %1").arg(QString::fromUtf8(error.what())));
    }
    m_copy->setFocus();
}

void SnrTestDialog::checkBlock()
{
    if (!m_session.Running())
        return;
    // Kept from before the check, since the log line below has to name the block just copied,
    // while loadBlock asks the session afresh for the next one.
    const std::size_t block = m_session.Block();
    // A block that has not sounded is turned away before the session sees it. The message tells a
    // sound that failed from one that has simply not begun yet.
    if (!blockSounded()) {
        // Not scored: the copy stays for when the block has sounded.
        showMessage(m_blockFailed || m_player->Unresponsive()
                        ? tr("Блок %1 не прозвучал и не засчитан: звуковое устройство не отвечает. Когда оно "
                             "ответит, блок зазвучит снова (или Ctrl+P).")
                              .arg(block + 1)
                        : tr("Блок %1 ещё не прозвучал: проверить его можно, когда он зазвучит.").arg(block + 1));
        return;
    }
    showMessage(QString());
    const std::optional<keyquill::ScoreResult> score = m_session.Check(m_groups, m_copy->text());
    if (!score)
        return;
    // The last four values go in with one arg call, which does not look for markers inside
    // inserted text. A learner who types "%5" therefore sees it in the log as typed.
    m_log->appendPlainText(tr("Блок %1, %2: %3 (передано: %4; принято: %5)")
                               .arg(block + 1)
                               .arg(dbText(m_steps[block]), percentText(score->Accuracy),
                                    FromAnsi(m_text).simplified(), m_copy->text().simplified()));
    // Comes before loadBlock, so a message from playing the next block is the later one and stays
    // visible.
    showResult();
    if (!m_session.AllChecked())
        loadBlock();
    else
        finish();
}

// Reached from the button, with only some blocks checked perhaps, and from checkBlock after the
// last one. Once the session has finished, a second call returns at the check below.
void SnrTestDialog::finish()
{
    if (!m_session.Running())
        return;
    const QString notKept = m_session.Finish();
    // The session is already finished here, so a signal caused by stopping the sound can neither
    // mark the block as heard nor as failed.
    m_player->Stop();
    m_groups.clear();
    m_text.clear();
    m_copy->clear();
    m_play->setEnabled(false);
    m_copy->setEnabled(false);
    m_check->setEnabled(false);
    m_finish->setEnabled(false);
    m_start->setEnabled(true);
    m_start->setText(tr("&Начать заново"));
    m_blockInfo->setText(tr("Тест окончен."));
    if (!notKept.isEmpty())
        showMessage(notKept);
    // Must follow the session's Finish: only when no test is running does showResult write this
    // test's threshold. Focus then moves to the headline, away from the copy line that has just
    // been disabled.
    showResult();
    m_headline->setFocus();
}

// Redraws everything from the session: the chart on each call, the headline only when it may
// change. It runs when the dialog opens, at the start, after every check and at the end.
void SnrTestDialog::showResult()
{
    // The earlier tests, faint, under this one; each told by its date.
    std::vector<Chart::Curve> curves;
    QString historyProblem;
    // Once kept, this test is not among them: it is drawn as this one.
    const std::vector<SnrTestRecord> earlier = m_session.Earlier(&historyProblem);
    const std::vector<keyquill::SnrPoint> &points = m_session.Points();
    const bool running = m_session.Running();
    if (!points.empty()) {
        Chart::Curve now{tr("Этот тест"), {}, false};
        for (const keyquill::SnrPoint &p : points)
            now.Points.push_back({p.SnrDb, p.Accuracy});
        curves.push_back(std::move(now));
    }
    // The list holds the oldest test first, so going backwards adds the curves newest first.
    for (auto t = earlier.rbegin(); t != earlier.rend(); ++t) {
        // The last field makes a curve faint. Without points of this test the latest earlier one
        // is drawn in full: of A, B and C, C is plain while B and A are faint. As soon as this
        // test has a point, all three are faint.
        Chart::Curve curve{tr("Тест %1").arg(t->When.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))), {},
                           !points.empty() || t != earlier.rbegin()};
        for (const keyquill::SnrPoint &p : t->Points)
            curve.Points.push_back({p.SnrDb, p.Accuracy});
        curves.push_back(std::move(curve));
    }
    m_chart->SetCurves(std::move(curves), dbText);

    QStringList lines;
    // A threshold is worked out only from a list with points in it, and only once the test is
    // over; the result is dereferenced without a further check, so the test for empty must stay.
    if (!running && !points.empty()) {
        lines << tr("Порог 90 %: %1").arg(thresholdText(*keyquill::FindSnrThreshold(points)));
    }
    if (!earlier.empty() && !earlier.back().Points.empty()) {
        lines << tr("Прошлый тест (%1): %2")
                     .arg(earlier.back().When.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                          thresholdText(*keyquill::FindSnrThreshold(earlier.back().Points)));
    }
    // While a test runs and has points, the headline is left as it was. Before the first check it
    // can still show the earlier test's figure, and with no lines at all it is not touched.
    if (!lines.isEmpty() && (!running || points.empty())) {
        m_headline->setText(lines.join(QLatin1Char('\n')));
        m_headline->setAccessibleDescription(m_headline->text());
        m_headline->show();
    }
    // An empty problem must not reach showMessage, as that would clear a message another method
    // has just shown.
    if (!historyProblem.isEmpty())
        showMessage(historyProblem);
}
