// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// «Прогресс»: what a learner has done, as plain text a screen reader reads
// whole, for the learner practising now, with the speed of each check and
// the lessons passed over the days as charts.
#pragma once

#include "history/Progress.h"

#include <QDialog>

#include <memory>

class Chart;
class HistoryStore;
class QLabel;

class ProgressDialog : public QDialog
{
    Q_OBJECT

public:
    ProgressDialog(std::shared_ptr<HistoryStore> history, qint64 learner, const QString &learnerName,
                   QWidget *parent = nullptr);

    // The figures in words, as shown.
    static QString Describe(const ProgressFigures &figures);

private:
    void fillCharts(const ProgressFigures &figures);

    QLabel *m_text;
    Chart *m_speedChart;
    Chart *m_passChart;
};
