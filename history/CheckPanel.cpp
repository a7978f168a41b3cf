/*
 * Scores what a learner typed against the groups that were sent, shows the marks and figures, and
 * records the check in the history. Check takes a snapshot of the copy and scores it at once or,
 * for long texts, on a worker thread; both ways end in showResult, which fills the widgets, calls
 * store and then emits checked. m_scoring allows one scoring at a time, and m_storedId carries the
 * record's id from one check of the text to the next. A history failure is reported in a label of
 * its own and leaves the result on screen.
 */
#include "history/CheckPanel.h"

#include "history/HistoryDialog.h"
#include "history/HistoryStore.h"

#include "core/Cp1251.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// Key characters times copy characters up to which a copy is scored at
// once: the alignment's worst case grows with their product, and below this
// it stays well within a frame even in a debug build.
constexpr double kInlineScoringWork = 2.0e5;

// Groups on one line of the marks: eight five-letter groups fit a dialog
// of ordinary width.
constexpr std::size_t kGroupsPerLine = 8;

// Every mark has its colour and its sign, so that it reads without colour.
struct MarkStyle
{
    const char *background;  // nullptr: no mark
    char sign;
};

MarkStyle styleOf(keyquill::MarkKind kind)
{
    switch (kind) {
    case keyquill::MarkKind::Substituted:
        return {"#ff9e9e", '^'};
    case keyquill::MarkKind::Missed:
        return {"#ffd966", '-'};
    case keyquill::MarkKind::Extra:
        return {"#9ec5ff", '+'};
    case keyquill::MarkKind::Right:
        break;
    }
    // A right character gets a blank sign, not an empty one, so that the sign row keeps its
    // column.
    return {nullptr, ' '};
}

QString fromAnsi(std::string_view text)
{
    return QString::fromStdString(keyquill::Cp1251ToUtf8(text));
}

QString cellText(char c)
{
    // A zero means that this side has no character, as for a missed or an extra one; the space
    // keeps the rows aligned. Escaping lets "<" or "&" be shown as typed instead of being read as
    // markup.
    return c == 0 ? QStringLiteral(" ") : fromAnsi(std::string_view(&c, 1)).toHtmlEscaped();
}

// Puts text into the markup as it stands, so the caller must have escaped it.
QString cell(const QString &text, const MarkStyle &style)
{
    if (!style.background)
        return text;
    return QStringLiteral("<span style=\"background-color:%1\">%2</span>")
        .arg(QLatin1String(style.background), text);
}

// The copy above the key and a sign under every wrong column, a few groups
// to a line, as preformatted rich text.
QString marksHtml(const keyquill::ScoreResult &result)
{
    const QString copyLabel = CheckPanel::tr("Принято ");
    // Padded to the length of the copy's label, since a translation may change either one: the
    // rows line up only if they start in the same column.
    const QString keyLabel = CheckPanel::tr("Ключ    ").leftJustified(copyLabel.size());
    const QString signLabel = QString(copyLabel.size(), QLatin1Char(' '));
    QString html = QStringLiteral("<pre>");
    // Each pass writes one block of three rows: 17 groups give blocks starting at groups 0, 8 and
    // 16, the last with a single group.
    for (std::size_t first = 0; first < result.Groups.size(); first += kGroupsPerLine) {
        QString copyRow = copyLabel.toHtmlEscaped(), keyRow = keyLabel.toHtmlEscaped(),
                signRow = signLabel;
        const std::size_t end = std::min(result.Groups.size(), first + kGroupsPerLine);
        for (std::size_t g = first; g < end; ++g) {
            if (g > first) {
                copyRow += QLatin1Char(' ');
                keyRow += QLatin1Char(' ');
                signRow += QLatin1Char(' ');
            }
            // Each mark adds one visible character to all three rows, so in a fixed-width font the
            // sign stands right under its pair.
            for (const keyquill::CharMark &mark : result.Groups[g].Marks) {
                const MarkStyle style = styleOf(mark.Kind);
                copyRow += cell(cellText(mark.Copied), style);
                keyRow += cell(cellText(mark.Sent), style);
                signRow += cell(QString(QLatin1Char(style.sign)), style);
            }
        }
        // An empty line parts this block from the one before it.
        if (first > 0)
            html += QLatin1Char('\n');
        html += copyRow + QLatin1Char('\n') + keyRow + QLatin1Char('\n') + signRow + QLatin1Char('\n');
    }
    return html + QStringLiteral("</pre>");
}

QString percent(double value)
{
    // Rounded down, so that an imperfect copy never reads 100,0.
    return QLocale(QLocale::Russian).toString(std::floor(value * 10.0 + 1e-9) / 10.0, 'f', 1);
}

QString setName(const keyquill::SetChoice &choice)
{
    if (choice.LessonMode) {
        // The custom set is tested before the sign of Lesson, so its marker is never taken for a
        // lesson number or for no set.
        if (choice.Lesson == keyquill::kCustomLesson)
            return fromAnsi(keyquill::CustomSetLabel);
        if (choice.Lesson >= 0)
            return CheckPanel::tr("Урок %1").arg(choice.Lesson + 1);
        return CheckPanel::tr("Нет набора");
    }
    switch (choice.CharSet) {
    case keyquill::CharSet::Digits:
        return CheckPanel::tr("Цифры");
    case keyquill::CharSet::LettersAndDigits:
        return CheckPanel::tr("Буквы+цифры");
    case keyquill::CharSet::Letters:
        break;
    }
    return CheckPanel::tr("Буквы");
}

}  // namespace

CheckPanel::CheckPanel(const keyquill::PracticeText &text, SettingsSource settings, QWidget *parent,
                       std::shared_ptr<HistoryStore> history)
    : QWidget(parent), m_text(text), m_settings(std::move(settings)), m_history(std::move(history))
{
    setObjectName(QStringLiteral("CheckPanel"));
    // With no store handed in, the panel makes its own, so the rest of the code can use m_history
    // without a null test.
    if (!m_history)
        m_history = std::make_shared<HistoryStore>();
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *copyLabel = new QLabel(tr("&Принято:"));
    m_copy = new QPlainTextEdit;
    m_copy->setObjectName(QStringLiteral("Copy"));
    m_copy->setFont(fixed);
    // Tab moves on to the buttons instead of typing a tab into the copy.
    m_copy->setTabChangesFocus(true);
    m_copy->setPlaceholderText(tr("Принятые группы через пробел, в любом регистре и любой "
                                  "раскладке; ? на месте непринятого знака"));
    copyLabel->setBuddy(m_copy);
    layout->addWidget(copyLabel);
    layout->addWidget(m_copy, 1);
    m_copyMessage = new QLabel;
    m_copyMessage->setObjectName(QStringLiteral("CopyMessage"));
    m_copyMessage->setWordWrap(true);
    m_copyMessage->hide();
    layout->addWidget(m_copyMessage);
    // Every way text gets in (typing, a paste, a drop, an input method)
    // changes the document, so the limit is kept there.
    connect(m_copy->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { limitCopy(position, added); });

    auto *buttons = new QHBoxLayout;
    m_check = new QPushButton(tr("Проверить"));
    m_check->setObjectName(QStringLiteral("Check"));
    m_showHistory = new QPushButton(tr("История…"));
    m_showHistory->setObjectName(QStringLiteral("ShowHistory"));
    buttons->addWidget(m_check);
    buttons->addWidget(m_showHistory);
    buttons->addStretch();
    layout->addLayout(buttons);

    // Nothing of the key is in the panel before the first check.
    m_result = new QWidget;
    m_result->setObjectName(QStringLiteral("Result"));
    auto *resultLayout = new QVBoxLayout(m_result);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("Summary"));
    m_summary->setWordWrap(true);
    m_marks = new QTextEdit;
    m_marks->setObjectName(QStringLiteral("Marks"));
    m_marks->setReadOnly(true);
    // A wrapped row would push the signs away from the characters they belong to; long rows scroll
    // sideways instead.
    m_marks->setLineWrapMode(QTextEdit::NoWrap);
    m_marks->setFont(fixed);
    auto *legend = new QLabel(tr("Под ключом: ^ — принят другой знак (красный), - — знак "
                                 "пропущен (жёлтый), + — лишний знак (синий)."));
    legend->setObjectName(QStringLiteral("Legend"));
    legend->setWordWrap(true);
    m_confusions = new QLabel;
    m_confusions->setObjectName(QStringLiteral("Confusions"));
    m_confusions->setWordWrap(true);
    resultLayout->addWidget(m_summary);
    resultLayout->addWidget(m_marks, 1);
    resultLayout->addWidget(legend);
    resultLayout->addWidget(m_confusions);
    m_result->hide();
    layout->addWidget(m_result, 2);

    // Kept outside m_result and hidden until storing a check fails.
    m_historyMessage = new QLabel;
    m_historyMessage->setObjectName(QStringLiteral("HistoryMessage"));
    m_historyMessage->setWordWrap(true);
    m_historyMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_historyMessage->setStyleSheet(QStringLiteral("color: #a00000"));
    m_historyMessage->hide();
    layout->addWidget(m_historyMessage);

    for (QPushButton *button : {m_check, m_showHistory}) {
        // Inside a dialog push buttons are auto-default, and Enter could then press one of these.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(m_check, &QPushButton::clicked, this, &CheckPanel::Check);
    connect(m_showHistory, &QPushButton::clicked, this, &CheckPanel::ShowHistory);
}

CheckPanel::~CheckPanel() = default;

// Runs after the text is already in the document, so it trims instead of refusing. With 3 places
// left, 10 characters inserted at position 0 give an excess of 7: positions 3 to 10 are removed
// and the first 3 stay.
void CheckPanel::limitCopy(int position, int added)
{
    // The removal below changes the document and so fires the same signal again; the nested call
    // must do nothing.
    if (m_limiting)
        return;
    // The document counts the paragraph end after the last line.
    const int excess = m_copy->document()->characterCount() - 1 - kMaxCopyChars;
    if (excess <= 0) {
        m_copyMessage->hide();
        return;
    }
    // What just came in loses its end; what was there before stays. (The
    // first insertion into an empty document counts one more than it holds.)
    const int end = std::min(position + added, m_copy->document()->characterCount() - 1);
    // Never more than came in with this change, so that older text is not cut even if the excess
    // is larger.
    const int cut = std::min(excess, end - position);
    m_limiting = true;
    QTextCursor cursor(m_copy->document());
    cursor.setPosition(end - cut);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_limiting = false;
    m_copyMessage->setText(tr("Принято не больше %1 знаков: остальное не вставлено.")
                               .arg(QLocale(QLocale::Russian).toString(kMaxCopyChars)));
    m_copyMessage->show();
}

void CheckPanel::Check()
{
    if (m_scoring)
        return;
    QString typed = m_copy->toPlainText();
    typed.truncate(kMaxCopyChars);
    // Taken before any thread starts: edits made while scoring runs do not affect its result.
    const std::string copy = keyquill::TypedTextToCp1251(typed.toStdString());
    // Counted as double, so the product below cannot overflow an integer. 500 key characters with
    // 400 copied make 200000 and are scored at once; one more copied goes to the thread.
    double keyChars = 0;
    for (const std::string &group : m_text.Groups)
        keyChars += static_cast<double>(group.size());
    if (keyChars * static_cast<double>(copy.size()) <= kInlineScoringWork) {
        showResult(keyquill::ScoreCopy(m_text.Groups, copy));
        return;
    }

    m_scoring = true;
    m_check->setEnabled(false);
    m_check->setText(tr("Проверяется…"));
    // Shared by the worker, which fills it, and the finished handler, which reads it only after
    // the worker is done. Whichever lets go last frees it, so the worker can still write if the
    // panel is gone.
    auto result = std::make_shared<keyquill::ScoreResult>();
    // The groups and the copy are captured by value: the thread touches no member of the panel,
    // which may be destroyed meanwhile.
    QThread *thread = QThread::create(
        [result, groups = m_text.Groups, copy] { *result = keyquill::ScoreCopy(groups, copy); });
    // The thread has no parent and outlives this call, so it disposes of itself once finished.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Should the panel go first, the result is simply dropped with it.
    connect(thread, &QThread::finished, this, [this, result] {
        m_scoring = false;
        m_check->setText(tr("Проверить"));
        m_check->setEnabled(true);
        showResult(*result);
    });
    thread->start();
}

void CheckPanel::showResult(const keyquill::ScoreResult &result)
{
    m_summary->setText(tr("Точность: %1 %. Передано знаков: %2; принято верно: %3, другой знак: "
                          "%4, пропущено: %5, лишних: %6.")
                           .arg(percent(result.Accuracy), QString::number(result.Sent),
                                QString::number(result.Right), QString::number(result.Substituted),
                                QString::number(result.Missed), QString::number(result.Extra)));
    m_marks->setHtml(marksHtml(result));
    QStringList confusions;
    // The first three at most, in the order the score lists them; nothing is sorted here.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, result.Confusions.size()); ++i) {
        const keyquill::Confusion &c = result.Confusions[i];
        confusions << tr("%1 → %2 (%3)")
                          .arg(fromAnsi(std::string_view(&c.Sent, 1)),
                               fromAnsi(std::string_view(&c.Copied, 1)), QString::number(c.Count));
    }
    m_confusions->setText(confusions.isEmpty()
                              ? tr("Спутанных знаков нет.")
                              : tr("Чаще всего спутаны (передано → принято): %1.")
                                    .arg(confusions.join(QStringLiteral(", "))));
    m_result->show();

    // Stored after the widgets are filled and before the signal, so a listener finds the history
    // already updated, unless storing failed with a HistoryError.
    store(result);
    emit checked(result);
}

void CheckPanel::store(const keyquill::ScoreResult &result)
{
    // Asked for at each check, so the record holds the sound settings of that moment; without a
    // source it gets the defaults.
    const keyquill::MorseSettings sound = m_settings ? m_settings() : keyquill::MorseSettings{};
    CheckRecord record;
    record.When = QDateTime::currentDateTimeUtc();
    record.Alphabet = m_text.Choice.Alphabet;
    record.SetCode = m_text.SetCode;
    record.SetName = setName(m_text.Choice);
    record.Set = fromAnsi(m_text.Set);
    record.Groups = static_cast<int>(m_text.Groups.size());
    record.Wpm = sound.Wpm;
    record.EffectiveWpm = sound.EffectiveWpm;
    record.ToneHz = sound.ToneHz;
    record.Score = result;
    try {
        // The id from the previous check goes back in with the new record. If Add throws,
        // m_storedId keeps its old value for the next try.
        m_storedId = m_history->Add(record, m_storedId);
        m_historyMessage->hide();
    } catch (const HistoryError &error) {
        // The result above stays: only the history misses it.
        m_historyMessage->setText(error.Message());
        m_historyMessage->show();
    }
}

void CheckPanel::ShowHistory()
{
    // Works on the panel's own store and opens on the alphabet of this text. exec returns only
    // when the dialog closes, so it can live on the stack.
    HistoryDialog dialog(m_history, m_text.Choice.Alphabet, this);
    dialog.exec();
}
