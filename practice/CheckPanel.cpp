// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/CheckPanel.h"

#include "history/HistoryStore.h"

#include "widgets/PracticeNames.h"

#include "widgets/Ansi.h"
#include "core/ScoreFigures.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <memory>

namespace {

// Key characters times copy characters up to which a copy is scored at
// once: the alignment's worst case grows with their product, and below this
// it stays well within a frame even in a debug build.
constexpr double kInlineScoringWork = 2.0e5;

// Columns of the marks when the width is not known yet.
constexpr int kDefaultColumns = 80;

// The marks of a long copy are written a few bands at a time, so that the
// window never waits on them: each turn of the event loop writes for at
// most this long. The columns of a whole practice text and a copy of it
// (255 groups, the frame, a few mistakes) are written at once whatever the
// time, well within a frame, so that the result is there whole when it
// shows; only a copy far longer than anything sent goes on in later turns.
constexpr qint64 kMarksSliceNs = 8'000'000;
constexpr std::size_t kMarksAtOnce = 2000;

// Every mark has its colour and its sign, so that it reads without colour.
struct MarkStyle
{
    const char *background;  // nullptr: no mark
    char sign;
};

// Heard but not scored: the prefix and the sign-off.
constexpr MarkStyle kNotScored{"#dddddd", '.'};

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
    return {nullptr, ' '};
}

// The marks of one band: the copy, the key under it and the signs under
// that, each a row of runs of cells that share a mark, so that a document
// gets a handful of formatted pieces a line instead of one a character.
struct MarkRun
{
    QString Text;
    const char *Background = nullptr;
};

struct MarksBand
{
    std::vector<MarkRun> Rows[3];
};

void addCell(std::vector<MarkRun> &row, QChar c, const char *background)
{
    if (row.empty() || row.back().Background != background)
        row.push_back({QString(), background});
    row.back().Text += c;
}

QChar cellChar(char c)
{
    // One table for every byte: a QString for each cell would cost more
    // than the rest of the band.
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> chars{};
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString text = FromAnsi(std::string_view(&byte, 1));
            chars[static_cast<std::size_t>(b)] = text.isEmpty() ? QLatin1Char(' ') : text.front();
        }
        chars[0] = QLatin1Char(' ');
        return chars;
    }();
    return table[static_cast<unsigned char>(c)];
}

// Where a band of the marks starts: a group, and a column inside it when a
// group longer than a line goes on in the next band.
struct MarksPlace
{
    std::size_t Group = 0;
    std::size_t Mark = 0;
};

// The band from place on, as many groups as columns allows: the copy above
// the key and a sign under every wrong column, group under group, so that
// it reads without sideways scrolling; a group longer than a line is
// broken over as many bands as it needs. Returns where the next band
// starts.
MarksPlace marksBand(const keyquill::ScoreResult &result, MarksPlace place, int columns, MarksBand &band)
{
    static const QString copyLabel = CheckPanel::tr("Принято ");
    static const QString keyLabel = CheckPanel::tr("Ключ    ").leftJustified(copyLabel.size());
    static const QString signLabel = QString(copyLabel.size(), QLatin1Char(' '));
    for (auto &row : band.Rows)
        row.clear();
    band.Rows[0].push_back({copyLabel, nullptr});
    band.Rows[1].push_back({keyLabel, nullptr});
    band.Rows[2].push_back({signLabel, nullptr});
    const std::size_t room = static_cast<std::size_t>(std::max<qsizetype>(1, columns - copyLabel.size()));
    std::size_t used = 0;
    while (place.Group < result.Groups.size()) {
        const keyquill::GroupMarks &group = result.Groups[place.Group];
        const std::size_t left = group.Marks.size() - place.Mark;
        if (used > 0) {
            if (used + 1 + left > room)
                break;
            for (auto &row : band.Rows)
                addCell(row, QLatin1Char(' '), nullptr);
            ++used;
        }
        const std::size_t take = std::min(left, room - used);
        for (std::size_t m = place.Mark; m < place.Mark + take; ++m) {
            const keyquill::CharMark &mark = group.Marks[m];
            const MarkStyle style = group.Scored ? styleOf(mark.Kind) : kNotScored;
            addCell(band.Rows[0], cellChar(mark.Copied), style.background);
            addCell(band.Rows[1], cellChar(mark.Sent), style.background);
            addCell(band.Rows[2], QLatin1Char(style.sign), style.background);
        }
        used += take;
        place.Mark += take;
        if (place.Mark < group.Marks.size())
            break;  // the rest of the group starts the next band
        ++place.Group;
        place.Mark = 0;
    }
    return place;
}

QString percent(double value)
{
    return QString::fromStdString(keyquill::FormatAccuracy(value, ','));
}

// "Принято", which cuts what a paste or a drop brings to the room left
// before it goes in: a megabyte laid out only to be cut again kept the
// window waiting for a second and more. Typing and input methods are kept
// within the limit by CheckPanel::limitCopy.
class CopyEdit : public QPlainTextEdit
{
public:
    explicit CopyEdit(std::function<void()> cut) : m_cut(std::move(cut)) {}

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        const QTextCursor cursor = textCursor();
        const int kept = document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
        qsizetype room = std::max(0, CheckPanel::kMaxCopyChars - kept);
        QString text = source->hasText() ? source->text() : QString();
        if (text.size() <= room) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        // A character of two halves goes whole or not at all.
        if (room > 0 && text.at(room - 1).isHighSurrogate())
            --room;
        text.truncate(room);
        QMimeData cut;
        cut.setText(text);
        QPlainTextEdit::insertFromMimeData(&cut);
        m_cut();
    }

private:
    std::function<void()> m_cut;
};

}  // namespace

CheckPanel::CheckPanel(const keyquill::PracticeText &text, SettingsSource settings, QWidget *parent,
                       std::shared_ptr<HistoryStore> history, Trainer train)
    : QWidget(parent), m_settings(std::move(settings)), m_train(std::move(train)),
      m_history(history ? std::move(history) : std::make_shared<HistoryStore>()), m_session(m_history)
{
    setObjectName(QStringLiteral("CheckPanel"));
    m_session.Reset(text);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *copyLabel = new QLabel(tr("&Принято:"));
    m_copy = new CopyEdit([this] { showCopyCut(); });
    m_copy->setObjectName(QStringLiteral("Copy"));
    m_copy->setFont(fixed);
    m_copy->setTabChangesFocus(true);
    m_copy->setPlaceholderText(tr("Принятые группы через пробел, в любом регистре; латинская буква "
                                  "годится за русскую с тем же кодом, а группа, набранная не в той "
                                  "раскладке, читается по положению клавиш; _ на месте непринятого "
                                  "знака (или ?, если в тексте нет вопросительного знака)"));
    copyLabel->setBuddy(m_copy);
    layout->addWidget(copyLabel);
    // A few lines tall whatever follows, so that nothing under it moves
    // when a result appears.
    m_copy->setFixedHeight(QFontMetrics(fixed).lineSpacing() * 4 + 2 * m_copy->frameWidth()
                           + 2 * static_cast<int>(m_copy->document()->documentMargin()));
    layout->addWidget(m_copy);
    m_copyMessage = new QLabel;
    m_copyMessage->setTextFormat(Qt::PlainText);
    m_copyMessage->setObjectName(QStringLiteral("CopyMessage"));
    m_copyMessage->setWordWrap(true);
    m_copyMessage->hide();
    layout->addWidget(m_copyMessage);
    // Every way text gets in (typing, a paste, a drop, an input method)
    // changes the document, so the limit is kept there.
    connect(m_copy->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { limitCopy(position, added); });

    auto *buttons = new QHBoxLayout;
    m_check = new QPushButton(tr("Прове&рить"));
    m_check->setObjectName(QStringLiteral("Check"));
    m_check->setToolTip(tr("Сравнить принятое с переданным (Ctrl+Enter)"));
    m_check->setAccessibleDescription(m_check->toolTip());
    buttons->addWidget(m_check);
    *m_activities = [this] {
        ActivityContext context;
        context.Parent = this;
        context.History = m_history;
        context.Learner = m_session.Context().Learner;
        context.Text = m_session.Text();
        context.Alphabet = context.Text.Choice.Alphabet;
        context.Sound = m_settings ? m_settings() : keyquill::MorseSettings{};
        context.Train = m_train;
        return context;
    };
    PlaceActivities(buttons, ActivityPlace::Check, m_activities);
    buttons->addStretch();
    layout->addLayout(buttons);

    // Nothing of the key is in the panel before the first check.
    m_result = new QWidget;
    m_result->setObjectName(QStringLiteral("Result"));
    auto *resultLayout = new QVBoxLayout(m_result);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    m_summary = new QLabel;
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setObjectName(QStringLiteral("Summary"));
    m_summary->setWordWrap(true);
    m_marks = new QTextEdit;
    m_marks->setObjectName(QStringLiteral("Marks"));
    m_marks->setReadOnly(true);
    m_marks->setLineWrapMode(QTextEdit::NoWrap);
    m_marks->viewport()->installEventFilter(this);
    m_marks->setFont(fixed);
    m_marks->setAccessibleName(tr("Принятое и ключ под ним"));
    auto *legend = m_legend = new QLabel(tr("Под ключом: ^ — принят другой знак (красный), - — знак "
                                 "пропущен (жёлтый), + — лишний знак (синий), . — не оценивается "
                                 "(настроечная последовательность и концовка, серый)."));
    legend->setObjectName(QStringLiteral("Legend"));
    legend->setWordWrap(true);
    m_confusions = new QLabel;
    m_confusions->setObjectName(QStringLiteral("Confusions"));
    m_confusions->setTextFormat(Qt::RichText);
    m_confusions->setWordWrap(true);
    resultLayout->addWidget(m_summary);
    resultLayout->addWidget(m_marks, 1);
    resultLayout->addWidget(legend);
    resultLayout->addWidget(m_confusions);
    m_result->hide();
    layout->addWidget(m_result, 1);
    // Holds the result's room until there is one, so that nothing moves
    // when it comes.
    m_resultRoom = new QWidget;
    m_resultRoom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(m_resultRoom, 1);

    m_historyMessage = new QLabel;
    m_historyMessage->setTextFormat(Qt::PlainText);
    m_historyMessage->setObjectName(QStringLiteral("HistoryMessage"));
    m_historyMessage->setWordWrap(true);
    m_historyMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_historyMessage->setStyleSheet(QStringLiteral("color: #a00000"));
    m_historyMessage->hide();
    layout->addWidget(m_historyMessage);

    m_check->setAutoDefault(false);
    m_check->setDefault(false);
    connect(m_check, &QPushButton::clicked, this, &CheckPanel::Check);
    // The field takes Ctrl+Enter as a line break of its own before any
    // shortcut sees it, so it hands the key on here.
    m_copy->installEventFilter(this);
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &CheckPanel::Check);
    }
}

CheckPanel::~CheckPanel() = default;

void CheckPanel::limitCopy(int position, int added)
{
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
    const int cut = std::min(excess, end - position);
    m_limiting = true;
    QTextCursor cursor(m_copy->document());
    cursor.setPosition(end - cut);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_limiting = false;
    showCopyCut();
}

void CheckPanel::showCopyCut()
{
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
    m_checkedCopy = typed;
    // What was heard is scored: while the text sounds, the groups heard so far.
    const Heard now = m_heardSource ? m_heardSource() : Heard{};
    Round::Copy copy = m_session.TakeCopy(typed, now.Playing ? std::optional<int>(now.Groups) : std::nullopt);
    const bool playing = now.Playing;
    const bool keep = copy.Telling;
    const int groups = copy.Groups();
    if (copy.Work() <= kInlineScoringWork) {
        showResult(copy.Score(), groups, keep, playing);
        return;
    }

    m_scoring = true;
    m_check->setEnabled(false);
    m_check->setText(tr("Проверяется…"));
    auto result = std::make_shared<keyquill::ScoreResult>();
    QThread *thread = QThread::create([result, copy = std::move(copy)] { *result = copy.Score(); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Should the panel go first, the result is simply dropped with it; a
    // result of a text that has since been replaced is dropped too.
    connect(thread, &QThread::finished, this, [this, result, groups, keep, playing, round = m_texts] {
        m_scoring = false;
        m_check->setText(tr("Прове&рить"));
        m_check->setEnabled(true);
        if (round == m_texts)
            showResult(*result, groups, keep, playing);
    });
    thread->start();
}

void CheckPanel::showResult(const keyquill::ScoreResult &result, int groups, bool keep, bool playing)
{
    // The round decides what the check counts for and keeps it.
    const Round::Outcome outcome =
        m_session.Checked(result, groups, keep, playing, m_settings ? m_settings() : keyquill::MorseSettings{},
                          SetName(m_session.Text().Choice));
    // Whether this check was made with the key already in sight.
    const bool afterKey = outcome.AfterKey;
    // The counts and how the accuracy follows from them: right characters
    // less the extra ones, of those sent.
    m_summary->setText(tr("Точность: %1 %. Передано знаков: %2; принято верно: %3, другой знак: "
                          "%4, пропущено: %5, лишних: %6. Точность = (верно − лишние) ÷ передано "
                          "= (%3 − %6) ÷ %2, не меньше нуля.")
                           .arg(percent(result.Accuracy), QString::number(result.Sent),
                                QString::number(result.Right), QString::number(result.Substituted),
                                QString::number(result.Missed), QString::number(result.Extra))
                       + (result.OtherLayoutGroups > 0
                              ? QLatin1Char(' ')
                                    + tr("Групп, набранных не в той раскладке и прочитанных по "
                                         "положению клавиш: %1.")
                                          .arg(result.OtherLayoutGroups)
                              : QString()));
    // Nothing of the key goes into the marks while the text still sounds,
    // not even out of sight.
    if (playing) {
        m_lastResult.reset();
        ++m_marksRender;
        m_marks->clear();
    } else {
        m_lastResult = result;
        renderMarks();
    }
    // Single characters in the copy field's font, where 0 and О, or Й and
    // И, cannot be taken for each other.
    const QString family = m_copy->font().family().toHtmlEscaped();
    const auto character = [&](char c) {
        return QStringLiteral("<span style=\"font-family:'%1'; font-size:large\">%2</span>")
            .arg(family, FromAnsi(std::string_view(&c, 1)).toHtmlEscaped());
    };
    QStringList confusions;
    QStringList plainConfusions;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, result.Confusions.size()); ++i) {
        const keyquill::Confusion &c = result.Confusions[i];
        confusions << tr("%1 → %2 (%3)").arg(character(c.Sent), character(c.Copied), QString::number(c.Count));
        plainConfusions << tr("%1 → %2 (%3)")
                               .arg(FromAnsi(std::string_view(&c.Sent, 1)),
                                    FromAnsi(std::string_view(&c.Copied, 1)), QString::number(c.Count));
    }
    const QString confusionsText = plainConfusions.isEmpty()
                                       ? tr("Спутанных знаков нет.")
                                       : tr("Чаще всего спутаны (передано → принято): %1.")
                                             .arg(plainConfusions.join(QStringLiteral(", ")));
    m_confusions->setText(confusions.isEmpty()
                              ? confusionsText.toHtmlEscaped()
                              : tr("Чаще всего спутаны (передано → принято): %1.")
                                    .arg(confusions.join(QStringLiteral(", "))));
    // What a screen reader reads of the result: the marks are a picture of
    // columns, the summary and the confusions are the words.
    // While the text still sounds the counts are all it shows: the key and
    // the confusions would give away what is still to come.
    for (QWidget *keyPart : std::initializer_list<QWidget *>{m_marks, m_legend, m_confusions})
        keyPart->setVisible(!playing);
    if (playing) {
        m_summary->setText(m_summary->text() + QLatin1Char(' ')
                           + tr("Текст ещё звучит: проверены %1 из %2; ключ будет показан, когда текст "
                                "отзвучит.")
                                 .arg(RussianCount(groups, "группа", "группы", "групп"))
                                 .arg(m_session.Text().Groups.size()));
    } else if (afterKey) {
        m_summary->setText(m_summary->text() + QLatin1Char(' ')
                           + tr("Это повторная проверка после показа ключа: она записана отдельно от "
                                "первой и не засчитывается для перехода к следующему уроку."));
    }
    m_result->setAccessibleName(tr("Результат проверки"));
    m_result->setAccessibleDescription(m_summary->text() + (playing ? QString() : QLatin1Char(' ') + confusionsText));
    m_resultRoom->hide();
    m_result->show();

    // Nothing typed, or nothing heard, or a history that failed: said
    // under the result, which stays.
    m_historyMessage->setText(outcome.NotKept);
    m_historyMessage->setVisible(!outcome.NotKept.isEmpty());
    emit checked(result, afterKey);
}

void CheckPanel::SetPlayed(const CheckContext &context, const keyquill::MorseSettings &settings)
{
    m_session.SetPlayed(context, settings);
}

void CheckPanel::Reset(const keyquill::PracticeText &text)
{
    ++m_texts;
    m_session.Reset(text);
    m_checkedCopy.clear();
    m_copy->clear();
    m_result->hide();
    m_resultRoom->show();
    m_marks->clear();
    m_lastResult.reset();
    m_historyMessage->hide();
}

void CheckPanel::PlaceVerdict(QWidget *verdict)
{
    static_cast<QVBoxLayout *>(m_result->layout())->insertWidget(1, verdict);
}

void CheckPanel::SetHeardGroups(int groups)
{
    m_session.SetHeardGroups(groups);
}

bool CheckPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The marks follow the width: fewer or more groups to a line. A resize
    // that comes from inside the document's own layout, while marks are
    // being written, waits for the next turn: clearing the document then
    // would pull the text from under the layout.
    if (watched == m_marks->viewport() && event->type() == QEvent::Resize && m_lastResult
        && marksColumns() != m_marksColumns) {
        if (!m_writingMarks) {
            renderMarks();
        } else {
            QTimer::singleShot(0, this, [this] {
                if (m_lastResult && marksColumns() != m_marksColumns)
                    renderMarks();
            });
        }
    }
    if (watched == m_copy && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & Qt::ControlModifier)) {
            Check();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int CheckPanel::marksColumns() const
{
    // A character's advance is fractional: rounded once and multiplied by a
    // line's length, it can overshoot the width by a pixel and scroll.
    const QFontMetricsF metrics(m_marks->font());
    const double advance = std::max(1.0, metrics.horizontalAdvance(QString(100, QLatin1Char('M'))) / 100.0);
    // Room kept for a vertical scroll bar, which a long result brings and
    // which would otherwise push the last column out of sight.
    const int margins = 2 * static_cast<int>(m_marks->document()->documentMargin())
                        + m_marks->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    // The same with the scroll bar shown or not, so that its coming does
    // not write the marks again.
    const QScrollBar *bar = m_marks->verticalScrollBar();
    const int width = m_marks->viewport()->width() + (bar->isVisibleTo(m_marks) ? bar->width() : 0) - margins;
    return width > advance ? static_cast<int>(width / advance) : kDefaultColumns;
}

void CheckPanel::renderMarks()
{
    if (!m_lastResult)
        return;
    m_marksColumns = marksColumns();
    // A render still under way for another width or result stops here.
    ++m_marksRender;
    m_writingMarks = true;
    m_marks->clear();
    // Read-only, it still keeps every insertion for an undo unless told.
    m_marks->document()->setUndoRedoEnabled(false);
    m_writingMarks = false;
    writeMarks(m_marksRender, 0, 0, kMarksAtOnce);
}

void CheckPanel::writeMarks(unsigned render, std::size_t group, std::size_t mark, std::size_t atOnce)
{
    if (render != m_marksRender || !m_lastResult)
        return;
    const keyquill::ScoreResult &result = *m_lastResult;
    QElapsedTimer slice;
    slice.start();
    m_writingMarks = true;
    QTextCursor cursor(m_marks->document());
    cursor.movePosition(QTextCursor::End);
    MarksBand band;
    const QTextCharFormat plain;
    MarksPlace place{group, mark};
    std::size_t written = 0;
    while (place.Group < result.Groups.size() && (written < atOnce || slice.nsecsElapsed() < kMarksSliceNs)) {
        const bool firstBand = place.Group == 0 && place.Mark == 0;
        const MarksPlace next = marksBand(result, place, m_marksColumns, band);
        written += static_cast<std::size_t>(m_marksColumns);
        // A band at a time, so that its layout, which takes longer than
        // the writing, counts in the slice.
        cursor.beginEditBlock();
        for (int row = 0; row < 3; ++row) {
            // A blank line between bands, as between paragraphs.
            if (!firstBand || row > 0)
                cursor.insertBlock();
            if (!firstBand && row == 0)
                cursor.insertBlock();
            for (const MarkRun &run : band.Rows[row]) {
                QTextCharFormat format = plain;
                if (run.Background)
                    format.setBackground(QColor(QLatin1String(run.Background)));
                cursor.insertText(run.Text, format);
            }
        }
        cursor.endEditBlock();
        place = next;
    }
    m_writingMarks = false;
    if (place.Group < result.Groups.size()) {
        QTimer::singleShot(0, this, [this, render, place] { writeMarks(render, place.Group, place.Mark, 0); });
        return;
    }
    // Written whole: the top is where reading starts.
    m_marks->moveCursor(QTextCursor::Start);
}

void CheckPanel::FocusCopy()
{
    m_copy->setFocus();
}

bool CheckPanel::HasUncheckedCopy() const
{
    const QString copy = m_copy->toPlainText();
    return !copy.trimmed().isEmpty() && copy != m_checkedCopy;
}
