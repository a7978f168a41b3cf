// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog "История": accuracy over time (clean copy and copy through
// band conditions as two lines), each character's accuracy
// (weakest first), the table of past checks, export to CSV and
// "Тренировать слабые".
#pragma once

#include "core/Res.h"
#include "history/HistoryStore.h"
#include "session/Round.h"

#include <QDialog>
#include <QLocale>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class Chart;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    // alphabet is the one practised now: the character chart and the weak
    // characters are of it. Without a trainer the weak characters are only
    // shown. Only learner's checks are shown (everyone's with kAllLearners).
    HistoryDialog(std::shared_ptr<HistoryStore> history, keyquill::Alphabet alphabet,
                  QWidget *parent = nullptr, Trainer train = {}, qint64 learner = kAllLearners);
    // A trainer that only tells whether it took them (true: loaded).
    template <typename F, std::enable_if_t<std::is_same_v<std::invoke_result_t<F &, const QString &>, bool>, int> = 0>
    HistoryDialog(std::shared_ptr<HistoryStore> history, keyquill::Alphabet alphabet, QWidget *parent, F train,
                  qint64 learner = kAllLearners)
        : HistoryDialog(std::move(history), alphabet, parent,
                        Trainer([train = std::move(train)](const QString &characters) mutable {
                            return train(characters) ? TrainOutcome::Loaded : TrainOutcome::Declined;
                        }),
                        learner)
    {
    }
    ~HistoryDialog() override;

    // Reads the history again and redraws everything.
    void Reload();

    // The history as UTF-8 CSV text, oldest check first, as spreadsheets of
    // locale read it: decimal commas and ";" between fields where the
    // locale writes decimal commas, else points and ",".
    static QByteArray CsvBytes(const std::vector<CheckRecord> &checks, const QLocale &locale = QLocale());

private:
    void fillAccuracyChart();
    void fillCharChart();
    void fillTable();
    void appendRows();  // the next page of older checks
    void exportClicked();
    void exportCsv();
    void trainWeakClicked();
    void removeClicked();

    // "последние 20 проверок", and the least the weak characters are taken from.
    static constexpr std::size_t kRecentChecks = 20;
    // Rows the table is filled with at a time.
    static constexpr int kTablePage = 200;

    std::shared_ptr<HistoryStore> m_history;
    keyquill::Alphabet m_alphabet;
    Trainer m_train;
    qint64 m_learner;
    std::vector<CheckRecord> m_checks;
    std::vector<keyquill::CharTally> m_totals;
    QDateTime m_latestFrom;  // when the last kRecentChecks checks began; null with none
    QDateTime m_since;       // the period's start; null for all time

    QLabel *m_message;
    Chart *m_accuracyChart;
    Chart *m_charChart;
    QTableWidget *m_table;
    QPushButton *m_trainWeak;
    QPushButton *m_export;
    QPushButton *m_remove;
    QComboBox *m_period;
    QLabel *m_trainMessage;
};
