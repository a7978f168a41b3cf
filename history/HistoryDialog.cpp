// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryDialog.h"

#include "history/WeakSet.h"
#include "widgets/Chart.h"
#include "widgets/Dialogs.h"
#include "widgets/PracticeNames.h"
#include "widgets/SaveFileDialog.h"
#include "widgets/SaveService.h"

#include "widgets/Ansi.h"
#include "core/ScoreFigures.h"
#include "core/SafeSave.h"

#include <QComboBox>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

QString alphabetName(keyquill::Alphabet alphabet)
{
    return alphabet == keyquill::Alphabet::English ? HistoryDialog::tr("Английский")
                                                   : HistoryDialog::tr("Русский");
}

QString localTime(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

double accuracyOf(const keyquill::CharTally &t)
{
    return t.Sent > 0 ? 100.0 * t.Right / t.Sent : 0.0;
}

// The columns of the CSV file, in their order; the table shows the
// accuracy second, beside the date.
QStringList columnTitles()
{
    return {HistoryDialog::tr("Дата и время"), HistoryDialog::tr("Алфавит"),
            HistoryDialog::tr("Набор"),        HistoryDialog::tr("Знаки набора"),
            HistoryDialog::tr("Групп"),        HistoryDialog::tr("Скорость знаков, слов/мин"),
            HistoryDialog::tr("Эффективная скорость, слов/мин"),
            HistoryDialog::tr("Тон, Гц"),      HistoryDialog::tr("Передано знаков"),
            HistoryDialog::tr("Другой знак"),
            HistoryDialog::tr("Пропущено"),    HistoryDialog::tr("Лишних"),
            HistoryDialog::tr("Точность, %")};
}
constexpr int kAccuracyColumn = 12;

// The accuracy as the check panel shows it, with the decimal point of
// locale.
QString accuracyText(double accuracy, const QLocale &locale)
{
    return QString::fromStdString(
        keyquill::FormatAccuracy(accuracy, locale.decimalPoint().at(0).toLatin1() == ',' ? ',' : '.'));
}

QStringList columnValues(const CheckRecord &r, const QLocale &locale)
{
    return {localTime(r.When),
            alphabetName(r.Alphabet),
            r.SetName,
            r.Set,
            QString::number(r.Groups),
            QString::number(r.Wpm),
            QString::number(r.EffectiveWpm),
            QString::number(r.ToneHz),
            QString::number(r.Score.Sent),
            QString::number(r.Score.Substituted),
            QString::number(r.Score.Missed),
            QString::number(r.Score.Extra),
            accuracyText(r.Score.Accuracy, locale)};
}

QString csvField(const QString &value, QChar separator)
{
    if (!value.contains(separator) && !value.contains(QLatin1Char('"'))
        && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

Chart *newChart(const char *name)
{
    auto *chart = new Chart;
    chart->setObjectName(QLatin1String(name));
    // Accuracy as the table and the check panel write it.
    chart->SetValueText([](double accuracy) {
        return accuracyText(accuracy, QLocale(QLocale::Russian)) + QStringLiteral(" %");
    });
    return chart;
}

// A chart has room for this many points of a line; more are drawn as
// the means of this many equal stretches of time.
constexpr std::size_t kMostChartPoints = 500;

// points (in time order) as the chart can show them: each, up to most;
// past that, the mean time and value of the points in each of most equal
// stretches of time that holds any.
std::vector<Chart::Point> drawable(std::vector<Chart::Point> points, std::size_t most = kMostChartPoints)
{
    if (points.size() <= most)
        return points;
    const double first = static_cast<double>(points.front().When.toMSecsSinceEpoch());
    const double last = static_cast<double>(points.back().When.toMSecsSinceEpoch());
    const double scale = static_cast<double>(most) / std::max(last - first, 1.0) * (1 - 1e-9);
    std::vector<Chart::Point> means;
    std::size_t stretch = std::numeric_limits<std::size_t>::max();
    double time = 0, value = 0, count = 0;
    const auto close = [&] {
        if (count > 0)
            means.push_back({QDateTime::fromMSecsSinceEpoch(std::llround(time / count), Qt::UTC), value / count});
    };
    for (const Chart::Point &p : points) {
        const double t = static_cast<double>(p.When.toMSecsSinceEpoch());
        const auto at = static_cast<std::size_t>((t - first) * scale);
        if (at != stretch) {
            close();
            stretch = at;
            time = value = count = 0;
        }
        time += t;
        value += p.Value;
        ++count;
    }
    close();
    return means;
}

}  // namespace

HistoryDialog::HistoryDialog(std::shared_ptr<HistoryStore> history, keyquill::Alphabet alphabet,
                             QWidget *parent, Trainer train, qint64 learner)
    : QDialog(parent), m_history(std::move(history)), m_alphabet(alphabet), m_train(std::move(train)),
      m_learner(learner)
{
    setObjectName(QStringLiteral("HistoryDlg"));
    setWindowTitle(tr("История"));

    auto *layout = new QVBoxLayout(this);
    m_message = new QLabel;
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->hide();
    layout->addWidget(m_message);

    // What the charts, the table and the weak characters are taken from.
    auto *periodRow = new QHBoxLayout;
    m_period = new QComboBox;
    m_period->setObjectName(QStringLiteral("Period"));
    m_period->addItems({tr("всё время"), tr("последние 30 дней"), tr("последние 7 дней"),
                        tr("последние 20 проверок")});
    auto *periodLabel = new QLabel(tr("&Период:"));
    periodLabel->setBuddy(m_period);
    periodRow->addWidget(periodLabel);
    periodRow->addWidget(m_period);
    periodRow->addStretch();
    layout->addLayout(periodRow);

    auto *tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("Tabs"));
    m_accuracyChart = newChart("AccuracyChart");
    m_accuracyChart->SetTitle(tr("Точность приёма, %"));
    m_charChart = newChart("CharChart");
    // The copy's font, in which 0 and О, 3 and З do not look alike.
    m_charChart->SetCategoryFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_table = new QTableWidget;
    m_table->setObjectName(QStringLiteral("Checks"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the table for the next control; arrows move inside it.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    tabs->addTab(m_accuracyChart, tr("Точность по времени"));
    tabs->addTab(m_charChart, tr("Знаки"));
    tabs->addTab(m_table, tr("Проверки"));
    layout->addWidget(tabs, 1);

    m_trainMessage = new QLabel;
    m_trainMessage->setTextFormat(Qt::PlainText);
    m_trainMessage->setObjectName(QStringLiteral("TrainMessage"));
    m_trainMessage->setWordWrap(true);
    m_trainMessage->hide();
    layout->addWidget(m_trainMessage);

    auto *bottom = new QHBoxLayout;
    m_trainWeak = new QPushButton(tr("&Тренировать слабые"));
    m_trainWeak->setObjectName(QStringLiteral("TrainWeak"));
    m_trainWeak->setToolTip(tr("Выбрать набор «Другие» из знаков, которые за последние 30 дней "
                               "(или 20 проверок) принимаются хуже остальных, и тех, с которыми "
                               "они путаются"));
    m_export = new QPushButton(tr("&Экспорт в CSV…"));
    m_export->setObjectName(QStringLiteral("Export"));
    m_remove = new QPushButton(tr("&Удалить…"));
    m_remove->setObjectName(QStringLiteral("Remove"));
    m_remove->setToolTip(tr("Удалить из истории проверки, выбранные в таблице"));
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close);
    close->button(QDialogButtonBox::Close)->setText(tr("Закр&ыть"));
    bottom->addWidget(m_trainWeak);
    bottom->addWidget(m_export);
    bottom->addWidget(m_remove);
    bottom->addWidget(close, 1);
    layout->addLayout(bottom);
    for (QPushButton *button : {m_trainWeak, m_export, m_remove}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(m_trainWeak, &QPushButton::clicked, this, &HistoryDialog::trainWeakClicked);
    connect(m_export, &QPushButton::clicked, this, &HistoryDialog::exportClicked);
    connect(m_remove, &QPushButton::clicked, this, &HistoryDialog::removeClicked);
    connect(m_period, &QComboBox::currentIndexChanged, this, &HistoryDialog::Reload);
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_table->verticalScrollBar()->maximum() - m_table->verticalScrollBar()->pageStep()
            && static_cast<std::size_t>(m_table->rowCount()) < m_checks.size())
            appendRows();
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_table->selectedItems().isEmpty()); });
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    Reload();
}

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::Reload()
{
    m_checks.clear();
    m_totals.clear();
    m_message->hide();
    QStringList message;
    try {
        m_history->ClearReadNotes();
        // Their characters are read for the export only: nothing here shows them.
        m_checks = m_history->CheckRows(m_learner);
        // When the latest few checks began, for that period and for the
        // weak characters.
        m_latestFrom = m_checks.empty() ? QDateTime()
                                        : m_checks[m_checks.size() - std::min(m_checks.size(), kRecentChecks)].When;
        // The period chosen: the checks since a day, or the latest few.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QDateTime since;
        switch (m_period->currentIndex()) {
        case 1:
            since = now.addDays(-30);
            break;
        case 2:
            since = now.addDays(-7);
            break;
        case 3:
            since = m_latestFrom;
            break;
        default:
            break;
        }
        m_since = since;
        if (since.isValid()) {
            std::erase_if(m_checks, [&](const CheckRecord &r) { return r.When < since; });
        }
        m_totals = m_history->CharTotals(m_alphabet, since, m_learner);
        // What could not be shown comes first: it explains what is missing.
        if (const QString notes = m_history->ReadNotes(); !notes.isEmpty())
            message << notes;
        if (m_checks.empty() && m_period->currentIndex() != 0) {
            message << tr("За этот период проверок нет.");
        } else if (m_checks.empty()) {
            // A learner who has only run callsigns or tested SNR has done
            // something: they are told where it shows.
            QStringList other;
            if (m_learner != kAllLearners) {
                const std::size_t runs =
                    m_history->BestCallRuns(m_learner, std::numeric_limits<std::size_t>::max()).size();
                const std::size_t tests = m_history->SnrTests(m_learner).size();
                if (runs > 0)
                    other << RussianCount(static_cast<long long>(runs), "прогон позывных", "прогона позывных",
                                          "прогонов позывных");
                if (tests > 0)
                    other << RussianCount(static_cast<long long>(tests), "тест SNR", "теста SNR", "тестов SNR");
            }
            message << (other.isEmpty() ? tr("В истории пока нет проверок.")
                                        : tr("В истории пока нет проверок текста; есть %1 — их итоги в «Прогрессе…».")
                                              .arg(other.join(tr(" и "))));
        }
    } catch (const HistoryError &error) {
        message << error.Message();
    }
    if (!message.isEmpty()) {
        m_message->setText(message.join(QLatin1Char('\n')));
        m_message->show();
    }
    m_export->setEnabled(!m_checks.empty());
    m_trainWeak->setEnabled(!m_checks.empty());
    m_remove->setEnabled(false);
    fillAccuracyChart();
    fillCharChart();
    fillTable();
}

void HistoryDialog::fillAccuracyChart()
{
    // Copy through band conditions is a skill of its own: it is drawn as a
    // line of its own, so that noise does not read as a slip in clean copy.
    std::vector<Chart::Point> clean, noisy;
    for (const CheckRecord &r : m_checks)
        (r.Conditions.isEmpty() ? clean : noisy).push_back({r.When, r.Score.Accuracy});
    clean = drawable(std::move(clean));
    noisy = drawable(std::move(noisy));
    if (noisy.empty()) {
        m_accuracyChart->SetPoints(std::move(clean));
        return;
    }
    std::vector<Chart::Series> series;
    if (!clean.empty())
        series.push_back({tr("Чистый сигнал"), std::move(clean), false});
    series.push_back({tr("С помехами"), std::move(noisy), false});
    m_accuracyChart->SetSeries(std::move(series));
}

void HistoryDialog::fillCharChart()
{
    m_charChart->SetTitle(tr("Точность по знакам, % (%1 алфавит, слабые первыми)")
                              .arg(alphabetName(m_alphabet).toLower()));
    std::vector<keyquill::CharTally> chars = m_totals;
    std::stable_sort(chars.begin(), chars.end(), [](const auto &a, const auto &b) {
        const double left = accuracyOf(a), right = accuracyOf(b);
        return left != right ? left < right : a.Sent > b.Sent;
    });
    std::vector<Chart::Bar> bars;
    bars.reserve(chars.size());
    for (const keyquill::CharTally &t : chars)
        bars.push_back({FromAnsi(t.Char), accuracyOf(t)});
    m_charChart->SetBars(std::move(bars));
}

void HistoryDialog::fillTable()
{
    // The accuracy second, beside the date it was reached on.
    QStringList titles = columnTitles();
    titles.move(kAccuracyColumn, 1);
    m_table->clear();
    m_table->setColumnCount(static_cast<int>(titles.size()));
    m_table->setHorizontalHeaderLabels(titles);
    m_table->setRowCount(0);
    appendRows();
    m_table->resizeColumnsToContents();
}

void HistoryDialog::appendRows()
{
    // The latest check on top; older ones join as the table is scrolled to
    // its end, so that years of checks cost no more to open than a page.
    const int shown = m_table->rowCount();
    const int total = static_cast<int>(m_checks.size());
    const int rows = std::min(total, shown + kTablePage);
    m_table->setRowCount(rows);
    const QLocale russian(QLocale::Russian);
    for (int row = shown; row < rows; ++row) {
        const CheckRecord &r = m_checks[static_cast<std::size_t>(total - 1 - row)];
        QStringList values = columnValues(r, russian);
        values.move(kAccuracyColumn, 1);
        for (int column = 0; column < values.size(); ++column) {
            auto *item = new QTableWidgetItem(values.at(column));
            if (column == 0)
                item->setData(Qt::UserRole, r.Id);
            if (column == 1 || column >= 5)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, column, item);
        }
    }
}

QByteArray HistoryDialog::CsvBytes(const std::vector<CheckRecord> &checks, const QLocale &locale)
{
    // As the locale's spreadsheets read it: where the decimal point is a
    // comma (as in Russian), fields are separated by semicolons.
    const bool comma = locale.decimalPoint() == QStringLiteral(",");
    const QChar separator = comma ? QLatin1Char(';') : QLatin1Char(',');
    QStringList header = columnTitles();
    header << tr("Знаки (передано/верно)") << tr("Спутаны (передано>принято:раз)");
    QStringList lines;
    const auto line = [&](const QStringList &fields) {
        QStringList quoted;
        for (const QString &field : fields)
            quoted << csvField(field, separator);
        return quoted.join(separator);
    };
    lines << line(header);
    for (const CheckRecord &r : checks) {
        QStringList chars, confusions;
        for (const keyquill::CharTally &t : r.Score.Chars)
            chars << QStringLiteral("%1:%2/%3").arg(FromAnsi(t.Char), QString::number(t.Sent), QString::number(t.Right));
        for (const keyquill::Confusion &c : r.Score.Confusions)
            confusions << QStringLiteral("%1>%2:%3").arg(FromAnsi(c.Sent), FromAnsi(c.Copied), QString::number(c.Count));
        lines << line(columnValues(r, locale) << chars.join(QLatin1Char(' ')) << confusions.join(QLatin1Char(' ')));
    }
    // The byte order mark tells spreadsheet programs on Windows that the
    // file is UTF-8; without it they read the Cyrillic as their code page.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

void HistoryDialog::exportClicked()
{
    try {
        exportCsv();
    } catch (const std::exception &error) {
        showError(this, error);
    }
}

void HistoryDialog::exportCsv()
{
    SaveFileDialog dialog;
    dialog.title = tr("Экспорт истории");
    dialog.initialDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog.filter = tr("Файл CSV (*.csv)");
    dialog.defaultExt = QStringLiteral("csv");
    dialog.suggestedName = QStringLiteral("keyquill-history.csv");
    SaveJob job;
    // The checks shown, whole: with their characters and confusions.
    std::vector<CheckRecord> checks = m_history->Checks(m_learner);
    if (m_since.isValid())
        std::erase_if(checks, [&](const CheckRecord &r) { return r.When < m_since; });
    const QByteArray bytes = CsvBytes(checks);
    job.write = [&bytes](const std::string &path, const SaveReport &) {
        keyquill::SaveFileReplacing(path, std::string_view(bytes.constData(),
                                                           static_cast<std::size_t>(bytes.size())));
    };
    SaveThroughDialog(this, dialog, job);
}

void HistoryDialog::removeClicked()
{
    std::vector<qint64> ids;
    for (const QModelIndex &row : m_table->selectionModel()->selectedRows())
        ids.push_back(m_table->item(row.row(), 0)->data(Qt::UserRole).toLongLong());
    if (ids.empty())
        return;
    if (!confirmRemoval(this, windowTitle(),
                        tr("Удалить из истории выбранные проверки (%1)? Вернуть их будет нельзя.").arg(ids.size())))
        return;
    try {
        m_history->Remove(ids);
    } catch (const HistoryError &error) {
        m_message->setText(error.Message());
        m_message->show();
        return;
    }
    Reload();
}

void HistoryDialog::trainWeakClicked()
{
    // The recent checks only: the last 30 days, or the last 20 checks when
    // those reach further back, so that one bad evening long ago does not
    // rule the weak set for ever.
    std::vector<keyquill::CharTally> recent;
    std::vector<keyquill::Confusion> confused;
    try {
        QDateTime since = QDateTime::currentDateTimeUtc().addDays(-30);
        if (m_latestFrom.isValid())
            since = std::min(since, m_latestFrom);
        recent = m_history->CharTotals(m_alphabet, since, m_learner);
        confused = m_history->ConfusionTotals(m_alphabet, since, m_learner);
    } catch (const HistoryError &error) {
        m_trainMessage->setText(error.Message());
        m_trainMessage->show();
        return;
    }
    const WeakSet weak = PickWeakCharacters(recent, m_alphabet, confused);
    if (weak.Characters.isEmpty()) {
        m_trainMessage->setText(weak.Message);
    } else if (m_train) {
        // Said as it came out: the set may be taken with no text of it, or
        // not taken at all.
        switch (m_train(weak.Characters)) {
        case TrainOutcome::Loaded:
            m_trainMessage->setText(tr("Выбран набор «Другие»: %1. Следующий текст — из него; он "
                                       "уже загружен для прослушивания.")
                                        .arg(weak.Characters));
            break;
        case TrainOutcome::SetChosen:
            m_trainMessage->setText(tr("Выбран набор «Другие»: %1. Текст из него не загружен: для "
                                       "прослушивания остался прежний текст.")
                                        .arg(weak.Characters));
            break;
        case TrainOutcome::Declined:
        case TrainOutcome::NotLoaded:
            m_trainMessage->setText(tr("Слабые знаки: %1. Ничего не изменено: вы остались с текущим "
                                       "текстом.")
                                        .arg(weak.Characters));
            break;
        }
    } else {
        m_trainMessage->setText(tr("Слабые знаки: %1. Выберите их в главном окне как набор "
                                   "«Другие».")
                                    .arg(weak.Characters));
    }
    m_trainMessage->show();
}
