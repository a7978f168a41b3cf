// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A chart drawn with the widget's own painter: lines through values over
// time, lines through values over a numeric axis (a curve against the
// SNR), or bars by category, on an axis from 0 to 100 (percentages) or to
// a round number above the highest value. Lines with names get a legend.
// It takes no keyboard focus; a screen reader gets the title as its name
// and every value of every line, as text, in its description.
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
    // an accuracy as keyquill::FormatAccuracy cuts it, with the widget's
    // locale's decimal point and a percent sign.
    void SetValueText(std::function<QString(double)> text);
    // The font of the bars' labels: a character practised must not be
    // mistaken for another (0 for О, l for 1).
    void SetCategoryFont(const QFont &font);

    // One line of several on one axis. A named line is in the legend and
    // its values are told under its name; a faint one is drawn thin and
    // grey behind the others (earlier results to compare with) and kept
    // out of the legend.
    struct Series
    {
        QString Name;
        std::vector<Point> Points;  // in time order
        bool Faint = false;
    };
    struct CurvePoint
    {
        double X = 0;
        double Value = 0;
    };
    struct Curve
    {
        QString Name;
        std::vector<CurvePoint> Points;  // in the order the line joins them
        bool Faint = false;
    };

    // Makes it a line chart through points, which come in time order.
    void SetPoints(std::vector<Point> points);
    // Makes it a line chart of several lines over one time axis.
    void SetSeries(std::vector<Series> series);
    // Makes it a chart of lines over a numeric axis; xText writes a value
    // of that axis ("+4 дБ"), on the axis and for the screen reader.
    void SetCurves(std::vector<Curve> curves, std::function<QString(double)> xText);
    // Makes it a bar chart, its bars left to right.
    void SetBars(std::vector<Bar> bars);
    // The first line's points over time.
    const std::vector<Point> &Points() const;
    const std::vector<Series> &AllSeries() const { return m_series; }
    const std::vector<Curve> &Curves() const { return m_curves; }
    const std::vector<Bar> &Bars() const { return m_bars; }

    // Where things are drawn at the present size: the framed plot, a
    // point's centre (of the first line, or of any), a bar, the time axis's
    // marks, the legend's entries.
    QRectF PlotArea() const;
    QPointF PointPosition(std::size_t index) const;
    QPointF PointPosition(std::size_t line, std::size_t index) const;
    std::vector<QRectF> LegendEntries() const;
    QRectF BarRect(std::size_t index) const;
    std::vector<Tick> TimeTicks() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Kind { Time, Curves, Bars };
    struct Geometry;
    Geometry placement() const;  // where everything goes at the present size
    // The horizontal axis's span (ms since the epoch over time): the
    // points' with a margin, never empty.
    std::pair<double, double> xRange() const;
    std::vector<Tick> ticksFor(const Geometry &g) const;
    // The numeric axis's marks: round values that fit their labels.
    std::vector<double> curveTicks(const Geometry &g) const;
    std::size_t lineCount() const;
    std::size_t pointCount(std::size_t line) const;
    double xOf(std::size_t line, std::size_t index) const;
    double valueOf(std::size_t line, std::size_t index) const;
    QString nameOf(std::size_t line) const;
    bool faint(std::size_t line) const;
    bool hasLegend() const;
    QPointF pointAt(const Geometry &g, std::size_t line, std::size_t index) const;
    QRectF barAt(const Geometry &g, std::size_t index) const;
    std::vector<QRectF> legendAt(const Geometry &g) const;
    QString valueText(double value) const;
    QString xText(std::size_t line, std::size_t index) const;
    QString itemText(std::size_t line, std::size_t index) const;
    QString lineDescription(std::size_t line) const;
    QString description() const;
    std::pair<int, int> itemAt(QPointF position) const;
    void dataChanged();

    QString m_title;
    std::function<QString(double)> m_valueText;
    std::function<QString(double)> m_xText;
    QFont m_categoryFont;
    int m_top = 100;
    int m_step = 20;
    Kind m_kind = Kind::Time;
    std::vector<Series> m_series;
    std::vector<Curve> m_curves;
    std::vector<Bar> m_bars;
};
