// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A chart drawn with the widget's own painter: a line through values over
// time, or bars by category, on an axis from 0 to 100 (percentages) or to a
// round number above the highest value.
// It takes no keyboard focus; a screen reader gets the title as its name
// and every value, as text, in its description.
#pragma once

#include <QDateTime>
#include <QFont>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class Chart : public QWidget
{
    Q_OBJECT

public:
    struct Point
    {
        QDateTime When;
        double Value = 0;
    };
    struct Bar
    {
        QString Category;
        double Value = 0;
    };
    // A mark on the time axis. Context is the date or year the label
    // belongs to, written under it where it changes, so that the labels
    // themselves stay short ("09:30" rather than "2024-03-01 09:30").
    struct Tick
    {
        QDateTime When;
        QString Label;
        QString Context;
    };

    // Dates, numbers and texts are Russian, as everywhere in the program,
    // until setLocale says otherwise.
    explicit Chart(QWidget *parent = nullptr);

    void SetTitle(const QString &title);
    QString Title() const { return m_title; }
    // The value axis from 0 to a round number at or above highest, in place
    // of 0 to 100; values above it are drawn at the top.
    void SetValueTop(double highest);
    int ValueTop() const { return m_top; }
    int ValueStep() const { return m_step; }
    // How a value reads in the description and the tool tips; by default
    // with one decimal in the widget's locale and a percent sign.
    void SetValueText(std::function<QString(double)> text);
    // The font of the bars' labels: a character practised must not be
    // mistaken for another (0 for О, l for 1).
    void SetCategoryFont(const QFont &font);

    // Makes it a line chart through points, which come in time order.
    void SetPoints(std::vector<Point> points);
    // Makes it a bar chart, its bars left to right.
    void SetBars(std::vector<Bar> bars);
    const std::vector<Point> &Points() const { return m_points; }
    const std::vector<Bar> &Bars() const { return m_bars; }

    // Where things are drawn at the present size: the framed plot, a
    // point's centre, a bar, the time axis's marks.
    QRectF PlotArea() const;
    QPointF PointPosition(std::size_t index) const;
    QRectF BarRect(std::size_t index) const;
    std::vector<Tick> TimeTicks() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Geometry;
    Geometry placement() const;  // where everything goes at the present size
    // The time axis's span: the points' with a margin, never empty.
    std::pair<qint64, qint64> timeRange() const;
    std::vector<Tick> ticksFor(const Geometry &g) const;
    QPointF pointAt(const Geometry &g, std::size_t index) const;
    QRectF barAt(const Geometry &g, std::size_t index) const;
    QString valueText(double value) const;
    QString itemText(std::size_t index) const;
    QString description() const;
    int itemAt(QPointF position) const;
    void dataChanged();

    QString m_title;
    std::function<QString(double)> m_valueText;
    QFont m_categoryFont;
    int m_top = 100;
    int m_step = 20;
    bool m_isBars = false;
    std::vector<Point> m_points;
    std::vector<Bar> m_bars;
};
