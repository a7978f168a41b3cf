// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Chart.h"

#include "core/ScoreFigures.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <tuple>

namespace {

// The border placement() keeps round title, legend and plot. Labels of the horizontal axis may
// reach into it, since they are held only inside the widget's full width.
constexpr double kMargin = 8;
// The space between stacked parts, and between the value labels and the plot.
constexpr double kGap = 6;

// A screen reader announces the widget as a chart, not as a bare panel.
QAccessibleInterface *accessibleChart(const QString &className, QObject *object)
{
    // For any other class the null result leaves the object to the remaining accessibility
    // factories.
    if (className == QLatin1String("Chart") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Chart);
    return nullptr;
}

// As the history's table writes times, whatever the locale.
QString timeText(const QDateTime &when)
{
    // Converted to local time so that tooltips and descriptions agree with the axis, whose marks
    // are counted in local time too.
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The steps the time axis may be marked in, finest first: each is a round
// number of its unit, so that the marks fall on times a reader expects.
enum class Unit { Minute, Hour, Day, Week, HalfMonth, Month, Year };
// One candidate spacing of the time axis: count units from mark to mark.
struct Step
{
    Unit unit;
    int count;
};
// The order matters, as ticksFor() takes the first step whose labels fit. Minute and hour counts
// divide a day and month counts divide a year, because marks() starts counting anew at each
// midnight and each January; a count such as 5 hours would leave a short interval at the end of
// the day.
constexpr std::array kSteps{
    Step{Unit::Minute, 1}, Step{Unit::Minute, 2},  Step{Unit::Minute, 5}, Step{Unit::Minute, 10},
    Step{Unit::Minute, 15}, Step{Unit::Minute, 30}, Step{Unit::Hour, 1},  Step{Unit::Hour, 2},
    Step{Unit::Hour, 3},   Step{Unit::Hour, 6},    Step{Unit::Hour, 12},  Step{Unit::Day, 1},
    Step{Unit::Day, 2},    Step{Unit::Week, 1},    Step{Unit::HalfMonth, 1}, Step{Unit::Month, 1},
    Step{Unit::Month, 2},
    Step{Unit::Month, 3},  Step{Unit::Month, 6},   Step{Unit::Year, 1},   Step{Unit::Year, 2},
    Step{Unit::Year, 5},   Step{Unit::Year, 10},   Step{Unit::Year, 25},  Step{Unit::Year, 50},
    Step{Unit::Year, 100},
};

// An estimate, with months of 30 days and years of 365. It serves only to rule out steps that are
// far too fine; the marks themselves come from the calendar in marks().
qint64 roughSeconds(Step step)
{
    constexpr qint64 day = 24 * 3600;
    switch (step.unit) {
    case Unit::Minute:
        return step.count * qint64(60);
    case Unit::Hour:
        return step.count * qint64(3600);
    case Unit::Day:
        return step.count * day;
    case Unit::Week:
        return step.count * 7 * day;
    case Unit::HalfMonth:
        return step.count * 15 * day;
    case Unit::Month:
        return step.count * 30 * day;
    case Unit::Year:
        break;
    }
    return step.count * 365 * day;
}

// The marks of step between from and to, in local time: minutes and hours
// counted from midnight, days on even days, weeks on Mondays, half months
// on the 1st and the 15th, months and years from the year's start.
std::vector<QDateTime> marks(Step step, const QDateTime &from, const QDateTime &to)
{
    std::vector<QDateTime> result;
    // The loops below run over whole days, months or years and so overshoot both ends of the span;
    // this drops the marks outside it.
    const auto keep = [&](const QDateTime &t) {
        if (t >= from && t <= to)
            result.push_back(t);
    };
    const QDate first = from.date(), last = to.date();
    switch (step.unit) {
    case Unit::Minute:
    case Unit::Hour: {
        // Hours are turned into minutes so that one loop serves both: a step of 6 hours is 360
        // minutes and gives 00:00, 06:00, 12:00 and 18:00.
        const int minutes = step.unit == Unit::Hour ? step.count * 60 : step.count;
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            for (int m = 0; m < 24 * 60; m += minutes)
                keep(QDateTime(d, QTime(m / 60, m % 60)));
        }
        break;
    }
    case Unit::Day:
    case Unit::Week:
    case Unit::HalfMonth:
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            // The Julian day number runs on across the end of a month, so marks two days apart
            // stay two days apart there. The day of the month would break the rhythm after a 31st.
            const bool marked = step.unit == Unit::Week        ? d.dayOfWeek() == Qt::Monday
                                : step.unit == Unit::HalfMonth ? d.day() == 1 || d.day() == 15
                                                               : d.toJulianDay() % step.count == 0;
            if (marked)
                keep(d.startOfDay());
        }
        break;
    case Unit::Month:
        // Starting on the 1st keeps addMonths() on the 1st. From a 31st it would be cut back to
        // the end of a shorter month and skip its start.
        for (QDate d(first.year(), first.month(), 1); d <= last; d = d.addMonths(1)) {
            // Months count from 1, hence the subtraction: a step of 3 marks January, April, July
            // and October.
            if ((d.month() - 1) % step.count == 0)
                keep(d.startOfDay());
        }
        break;
    case Unit::Year:
        for (int y = first.year(); y <= last.year(); ++y) {
            // Marks fall on multiples of the step, not on multiples counted from the first year
            // shown: a step of 25 gives 2000 and 2025.
            if (y % step.count == 0)
                keep(QDate(y, 1, 1).startOfDay());
        }
        break;
    }
    // A clock change can move a mark that does not exist onto the next.
    std::sort(result.begin(), result.end());
    // unique() drops only neighbouring duplicates, so it relies on the sort before it.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// Short labels, with the date (or the year) they belong to given once, on
// the first mark and wherever it changes.
std::vector<Chart::Tick> labelled(Step step, const std::vector<QDateTime> &times, const QLocale &locale)
{
    std::vector<Chart::Tick> ticks;
    QDate previous;
    for (const QDateTime &t : times) {
        const QDate d = t.date();
        // previous is invalid before the first mark, which therefore counts as a new year and gets
        // its context.
        const bool newYear = !previous.isValid() || d.year() != previous.year();
        Chart::Tick tick{t, {}, {}};
        switch (step.unit) {
        case Unit::Minute:
        case Unit::Hour:
            tick.Label = locale.toString(t.time(), QStringLiteral("HH:mm"));
            // The first mark passes this test as well, because a valid date never equals the
            // invalid one that previous starts with.
            if (d != previous)
                tick.Context = locale.toString(d, newYear ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM"));
            break;
        case Unit::Day:
        case Unit::Week:
        case Unit::HalfMonth:
            tick.Label = locale.toString(d, QStringLiteral("d MMM"));
            if (newYear)
                tick.Context = locale.toString(d, QStringLiteral("yyyy"));
            break;
        case Unit::Month:
            // The standalone form is the month's name without a day beside it; in Russian that
            // differs from the form used in "d MMM".
            tick.Label = locale.standaloneMonthName(d.month(), QLocale::ShortFormat);
            if (newYear)
                tick.Context = locale.toString(d, QStringLiteral("yyyy"));
            break;
        case Unit::Year:
            // The label is the year already, so no context is given.
            tick.Label = locale.toString(d, QStringLiteral("yyyy"));
            break;
        }
        ticks.push_back(tick);
        previous = d;
    }
    return ticks;
}

// How the lines are told apart, also without colour: the first in the
// palette's highlight with round markers, the next ones in colours far from
// it and with markers of other shapes.
enum class Marker { Circle, Square, Diamond };
struct LineStyle
{
    QColor colour;
    Marker marker;
};

LineStyle styleOf(std::size_t index, const QPalette &palette)
{
    // Styles repeat after the third line. The caller counts only lines that are not faint, so
    // faint ones use up no style.
    switch (index % 3) {
    case 0:
        return {palette.color(QPalette::Highlight), Marker::Circle};
    case 1:
        return {QColor(0xd9, 0x5f, 0x02), Marker::Square};
    default:
        return {QColor(0x1b, 0x9e, 0x77), Marker::Diamond};
    }
}

void drawMarker(QPainter &painter, Marker marker, QPointF at, double radius)
{
    switch (marker) {
    case Marker::Circle:
        painter.drawEllipse(at, radius, radius);
        break;
    case Marker::Square:
        // The square's half side is 0.9 and the diamond's half diagonal 1.2 of the radius, which
        // brings the areas close to each other: about 3.14 r² for the circle, 3.24 r² for the
        // square and 2.88 r² for the diamond.
        painter.drawRect(QRectF(at.x() - radius * 0.9, at.y() - radius * 0.9, radius * 1.8, radius * 1.8));
        break;
    case Marker::Diamond: {
        const double r = radius * 1.2;
        painter.drawPolygon(QPolygonF({at + QPointF(0, -r), at + QPointF(r, 0), at + QPointF(0, r), at + QPointF(-r, 0)}));
        break;
    }
    }
}

// Where a text centred on x lies, kept inside [left, right].
QRectF centredOn(double x, double y, double width, double height, double left, double right)
{
    // A text 40 wide centred on x = 5 would start at -15 and is moved to left. The inner max()
    // keeps the upper bound from falling below the lower one when the text is wider than the
    // space; such a text starts at left.
    const double start = std::clamp(x - width / 2, left, std::max(left, right - width));
    return {start, y, width, height};
}

}  // namespace

// The layout of one moment, worked out by placement() for each paint, tooltip and position query
// and never stored. Drawing and hit testing both go through it, so they agree on where a point
// lies.
struct Chart::Geometry
{
    QRectF title;
    QRectF legend;  // empty without one
    QRectF plot;
    double axisWidth = 0;  // the value labels', left of the plot
    double zeroY = 0;
    double fullY = 0;  // where the axis's top is: below the plot's top by a marker's size
    double top = 100;
    double markerRadius = 3;
    // Milliseconds since the epoch for a time chart, plain X values for curves, unused by bars.
    // xRange() keeps the two apart, which x() needs for its division.
    double from = 0, to = 1;  // the horizontal axis's span

    // Values outside the axis are drawn at its edge: with a top of 100, a value of 120 lies at
    // fullY and -5 at zeroY. Y grows downwards, so a larger value gives a smaller result.
    double valueY(double value) const { return zeroY - std::clamp(value, 0.0, top) / top * (zeroY - fullY); }
    double x(double at) const { return plot.left() + (at - from) / (to - from) * plot.width(); }
};

Chart::Chart(QWidget *parent) : QWidget(parent), m_categoryFont(font())
{
    // A static is initialised once per process, so the factory is installed with the first chart
    // and not again for later ones.
    static const bool accessible = (QAccessible::installFactory(accessibleChart), true);
    Q_UNUSED(accessible);
    // Fixes month names and the decimal comma whatever the system's locale. locale() is what the
    // label and text methods ask.
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Gives a chart without data its accessible description from the start.
    dataChanged();
}

void Chart::SetTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void Chart::SetValueTop(double highest)
{
    // A round step with at most five marks above zero, and the top on a mark,
    // so that the grid reads at a glance (5, 10, 25, 50 WPM; 2, 4, 6 lessons).
    static constexpr int kSteps[] = {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000};
    // At least 1, so that the top is never zero and valueY() can divide by it.
    const double wanted = std::max(highest, 1.0);
    // Stays in force when even the largest step needs more than five marks: 6000 gives step 1000
    // and six marks.
    m_step = kSteps[std::size(kSteps) - 1];
    for (int step : kSteps) {
        if (wanted <= 5.0 * step) {
            m_step = step;
            break;
        }
    }
    // Rounded up to a whole number of steps. For 52, step 10 reaches only 50, so step 20 is taken
    // and the top becomes 60; for 23 they are 5 and 25.
    m_top = static_cast<int>(std::ceil(wanted / m_step)) * m_step;
    updateGeometry();
    update();
}

void Chart::SetValueText(std::function<QString(double)> text)
{
    m_valueText = std::move(text);
    // The description contains formatted values, so it has to be built again and not just the
    // picture repainted.
    dataChanged();
}

void Chart::SetCategoryFont(const QFont &font)
{
    m_categoryFont = font;
    // The font of the categories decides the least width of a bar chart and the room under its
    // plot.
    updateGeometry();
    update();
}

void Chart::SetPoints(std::vector<Point> points)
{
    // A single line without a name: it gets no legend, and its tooltips and description carry no
    // prefix.
    SetSeries({Series{QString(), std::move(points), false}});
}

void Chart::SetSeries(std::vector<Series> series)
{
    // m_kind and the three containers change together: the setter fills the one that belongs to
    // the kind and empties the other two. The line accessors choose their container by m_kind
    // alone, so a new setter must keep to this.
    m_kind = Kind::Time;
    m_series = std::move(series);
    m_curves.clear();
    m_bars.clear();
    dataChanged();
}

void Chart::SetCurves(std::vector<Curve> curves, std::function<QString(double)> xText)
{
    m_kind = Kind::Curves;
    m_curves = std::move(curves);
    // May be empty; the X values are then written as the locale's numbers.
    m_xText = std::move(xText);
    m_series.clear();
    m_bars.clear();
    dataChanged();
}

void Chart::SetBars(std::vector<Bar> bars)
{
    m_kind = Kind::Bars;
    m_bars = std::move(bars);
    m_series.clear();
    m_curves.clear();
    dataChanged();
}

const std::vector<Chart::Point> &Chart::Points() const
{
    // Static, so that the reference returned for a chart without series outlives the call.
    static const std::vector<Point> none;
    // Only the first series. Curves and bars leave m_series empty and so give an empty list.
    return m_series.empty() ? none : m_series.front().Points;
}

void Chart::dataChanged()
{
    // Rebuilt in full on every change of data, since the description lists each value for a screen
    // reader.
    setAccessibleDescription(description());
    updateGeometry();
    update();
}

std::size_t Chart::lineCount() const
{
    // Bars report no lines, so every loop over lines passes them by, and they need their own
    // branch wherever they are described, drawn or hit.
    return m_kind == Kind::Time ? m_series.size() : m_kind == Kind::Curves ? m_curves.size() : 0;
}

std::size_t Chart::pointCount(std::size_t line) const
{
    // Valid only for a line below lineCount(). Any kind but Time reads m_curves, where at() throws
    // on a bad index; the accessors below follow the same rule.
    return m_kind == Kind::Time ? m_series.at(line).Points.size() : m_curves.at(line).Points.size();
}

double Chart::xOf(std::size_t line, std::size_t index) const
{
    // A double holds present-day milliseconds exactly, so times and curves can share the same
    // arithmetic.
    if (m_kind == Kind::Time)
        return static_cast<double>(m_series.at(line).Points.at(index).When.toMSecsSinceEpoch());
    return m_curves.at(line).Points.at(index).X;
}

double Chart::valueOf(std::size_t line, std::size_t index) const
{
    return m_kind == Kind::Time ? m_series.at(line).Points.at(index).Value : m_curves.at(line).Points.at(index).Value;
}

QString Chart::nameOf(std::size_t line) const
{
    return m_kind == Kind::Time ? m_series.at(line).Name : m_curves.at(line).Name;
}

bool Chart::faint(std::size_t line) const
{
    return m_kind == Kind::Time ? m_series.at(line).Faint : m_curves.at(line).Faint;
}

bool Chart::hasLegend() const
{
    for (std::size_t line = 0; line < lineCount(); ++line) {
        // Faint lines get no entry even when they have a name, so they alone do not call for a
        // legend.
        if (!faint(line) && !nameOf(line).isEmpty())
            return true;
    }
    return false;
}

QString Chart::valueText(double value) const
{
    if (m_valueText)
        return m_valueText(value);
    // A per cent of accuracy unless told otherwise: cut to tenths as the
    // check and the history write it, so that the chart never reads
    // 88,6 % for a check that says 88,5 %.
    const char point = locale().decimalPoint() == QLatin1String(",") ? ',' : '.';
    return QString::fromStdString(keyquill::FormatAccuracy(value, point)) + QStringLiteral(" %");
}

QString Chart::xText(std::size_t line, std::size_t index) const
{
    if (m_kind == Kind::Time)
        return timeText(m_series.at(line).Points.at(index).When);
    const double x = m_curves.at(line).Points.at(index).X;
    // Must write X as paintEvent() and curveTicks() do, or a tooltip would disagree with the axis.
    return m_xText ? m_xText(x) : locale().toString(x);
}

QString Chart::itemText(std::size_t line, std::size_t index) const
{
    // The line is ignored for bars; itemAt() and description() pass 0.
    if (m_kind == Kind::Bars)
        return m_bars.at(index).Category + QStringLiteral(" — ") + valueText(m_bars[index].Value);
    QString text = xText(line, index) + QStringLiteral(" — ") + valueText(valueOf(line, index));
    return nameOf(line).isEmpty() ? text : nameOf(line) + QStringLiteral(": ") + text;
}

QString Chart::lineDescription(std::size_t line) const
{
    const std::size_t count = pointCount(line);
    // Reached only for an empty line among others that have data, as description() answers for a
    // wholly empty chart. The lower case suits its place after the line's name and a colon.
    if (count == 0)
        return tr("нет данных.");
    QString summary = tr("Значений: %1").arg(count);
    if (count > 1) {
        std::size_t low = 0, high = 0;
        // The search starts from point 0 as both lowest and highest, so no artificial limits are
        // needed.
        for (std::size_t i = 1; i < count; ++i) {
            if (valueOf(line, i) < valueOf(line, low))
                low = i;
            if (valueOf(line, i) > valueOf(line, high))
                high = i;
        }
        // The span is taken from the first and last point in list order, so it reads right only
        // when the points are sorted along the axis.
        summary += tr(", с %1 по %2; наименьшее — %3, наибольшее — %4")
                       .arg(xText(line, 0), xText(line, count - 1), valueText(valueOf(line, low)),
                            valueText(valueOf(line, high)));
    }
    QStringList items;
    for (std::size_t i = 0; i < count; ++i)
        items << xText(line, i) + QStringLiteral(" — ") + valueText(valueOf(line, i));
    return summary + QStringLiteral(". ") + items.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString Chart::description() const
{
    if (m_kind == Kind::Bars) {
        if (m_bars.empty())
            return tr("Нет данных.");
        QStringList items;
        for (std::size_t i = 0; i < m_bars.size(); ++i)
            items << itemText(0, i);
        return tr("Значений: %1").arg(m_bars.size()) + QStringLiteral(". ") + items.join(QStringLiteral("; "))
               + QLatin1Char('.');
    }
    // A chart may have lines and still no points; counting points covers that case and the one
    // without lines.
    std::size_t total = 0;
    for (std::size_t line = 0; line < lineCount(); ++line)
        total += pointCount(line);
    if (total == 0)
        return tr("Нет данных.");
    // A single line without a name is told as it is; several, each under
    // its name, one after another.
    if (lineCount() == 1 && nameOf(0).isEmpty())
        return lineDescription(0);
    QStringList lines;
    for (std::size_t line = 0; line < lineCount(); ++line)
        lines << nameOf(line) + QStringLiteral(": ") + lineDescription(line);
    return lines.join(QLatin1Char(' '));
}

std::pair<double, double> Chart::xRange() const
{
    // Starting from reversed infinities, the first point sets both ends. Without points first
    // stays above last, and a dummy span of 0 to 1 is returned to keep the later division valid.
    double first = std::numeric_limits<double>::infinity(), last = -first;
    for (std::size_t line = 0; line < lineCount(); ++line) {
        for (std::size_t i = 0; i < pointCount(line); ++i) {
            first = std::min(first, xOf(line, i));
            last = std::max(last, xOf(line, i));
        }
    }
    if (first > last)
        return {0, 1};
    if (m_kind == Kind::Curves) {
        // A value alone still gets a unit either side.
        const double margin = std::max(1.0, (last - first) / 25);
        return {first - margin, last + margin};
    }
    // The first and the last point are drawn whole, and a single check
    // still gets a minute either side to lie in.
    const double margin = std::max(60.0 * 1000, (last - first) / 25);
    return {first - margin, last + margin};
}

// Lays out the parts from the top down: title, legend, half a label, plot. The plot takes what
// height is left after the labels below it, so a longer title or a legend shrinks the plot and
// nothing else.
Chart::Geometry Chart::placement() const
{
    Geometry g;
    const QFontMetricsF metrics(font());
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetricsF titleMetrics(titleFont);
    const double left = kMargin, right = width() - kMargin;
    double top = kMargin;
    if (!m_title.isEmpty()) {
        // Measures the wrapped title in a box of practically unlimited height. Font, width and
        // flags must match those in paintEvent(), or the drawn title would wrap differently from
        // the space kept for it.
        const double titleHeight = titleMetrics
                                       .boundingRect(QRectF(0, 0, std::max(1.0, right - left), 1e6),
                                                     Qt::AlignHCenter | Qt::TextWordWrap, m_title)
                                       .height();
        g.title = QRectF(left, top, right - left, titleHeight);
        top += titleHeight + kGap;
    }
    if (hasLegend()) {
        g.legend = QRectF(left, top, right - left, metrics.height());
        top += metrics.height() + kGap;
    }
    // Markers grow with the text: a text height of 14 gives a radius of 4, and small fonts stop at
    // 3.5.
    g.markerRadius = std::max(3.5, metrics.height() / 3.5);
    g.top = m_top;
    // The label of the top stands for all the value labels, as no other number on the axis has
    // more digits.
    g.axisWidth = metrics.horizontalAdvance(locale().toString(m_top)) + kGap;
    // Room above the plot for the upper half of the top label.
    top += metrics.height() / 2;
    const bool bars = m_kind == Kind::Bars;
    // Under the plot: a time label and the date it belongs to, a value of
    // the numeric axis, or a category.
    const double below = bars                      ? QFontMetricsF(m_categoryFont).height() + kGap
                         : m_kind == Kind::Curves ? metrics.height() + kGap
                                                   : 2 * metrics.height() + kGap;
    // Right of a line chart, room for half the last label.
    const double rightRoom = bars ? 0 : metrics.horizontalAdvance(QStringLiteral("00:00")) / 2;
    const double plotLeft = left + g.axisWidth;
    // Width and height are held to at least 1, so a widget squeezed below its minimum still gives
    // a plot that can be divided by.
    g.plot = QRectF(plotLeft, top, std::max(1.0, right - rightRoom - plotLeft),
                    std::max(1.0, height() - kMargin - below - top));
    // A perfect copy's marker lies whole inside the plot, and so does a
    // copy of nothing right; bars stand on the plot's floor.
    const double room = std::min(g.markerRadius + 3, g.plot.height() / 3);
    g.zeroY = bars ? g.plot.bottom() : g.plot.bottom() - room;
    g.fullY = g.plot.top() + room;
    std::tie(g.from, g.to) = xRange();
    return g;
}

std::vector<QRectF> Chart::legendAt(const Geometry &g) const
{
    // Each named line: its marker, then its name, one after another from
    // the left.
    std::vector<QRectF> entries;
    const QFontMetricsF metrics(font());
    double x = g.legend.left();
    for (std::size_t line = 0; line < lineCount(); ++line) {
        if (faint(line) || nameOf(line).isEmpty())
            continue;
        // Three radii for the sample line with its marker, a gap, then the name. paintEvent()
        // places the parts by the same sums, so the two must change together.
        const double w = 3 * g.markerRadius + kGap + metrics.horizontalAdvance(nameOf(line));
        entries.emplace_back(x, g.legend.top(), w, g.legend.height());
        x += w + 3 * kGap;
    }
    return entries;
}

std::vector<QRectF> Chart::LegendEntries() const
{
    // The result holds one box for each named line that is not faint, so a box's index need not be
    // the line's.
    return hasLegend() ? legendAt(placement()) : std::vector<QRectF>{};
}

std::vector<Chart::Tick> Chart::ticksFor(const Geometry &g) const
{
    // Local time, because marks() counts from the midnights and month starts of these two dates.
    const auto from = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(g.from)).toLocalTime();
    const auto to = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(g.to)).toLocalTime();
    const double spanSeconds = (g.to - g.from) / 1000.0;
    const QFontMetricsF metrics(font());
    const double gap = metrics.averageCharWidth() * 2;
    std::vector<Tick> chosen;
    for (const Step step : kSteps) {
        // Compares the number of marks the step would give with the number of gaps the plot has
        // room for, before any mark is built. In minutes a year would be over 500 000 marks. With
        // a plot of 600 and a gap of 12 the limit is 50: for one day, 15 minutes (96 marks) is
        // skipped and 30 minutes (48) goes on to the label test.
        if (spanSeconds / static_cast<double>(roughSeconds(step)) > g.plot.width() / gap)
            continue;  // too fine to fit whatever the labels
        chosen = labelled(step, marks(step, from, to), locale());
        // Both lines of labels, each label whole and apart from the next,
        // as they will be drawn.
        bool fits = true;
        // The two rows are tested apart, since a label and a context never share a line and cannot
        // collide.
        for (const bool context : {false, true}) {
            double lastRight = -std::numeric_limits<double>::infinity();
            for (const Tick &tick : chosen) {
                const QString &text = context ? tick.Context : tick.Label;
                if (text.isEmpty())
                    continue;
                // The same bounds as in paintEvent(): a label near the widget's edge is shifted
                // inwards and may then touch its neighbour, which centring alone would not show.
                const QRectF box = centredOn(g.x(static_cast<double>(tick.When.toMSecsSinceEpoch())), 0,
                                             metrics.horizontalAdvance(text), 1, 0, width());
                // The first text of a row passes by the infinite start value.
                fits = fits && box.left() >= lastRight + gap;
                lastRight = box.right();
            }
        }
        if (fits)
            return chosen;
    }
    // No step fitted: this is the last one tried, the coarsest, or an empty list if all were
    // skipped as too fine.
    return chosen;
}

std::vector<double> Chart::curveTicks(const Geometry &g) const
{
    const QFontMetricsF metrics(font());
    const auto label = [this](double x) { return m_xText ? m_xText(x) : locale().toString(x); };
    double widest = 0;
    // The ends of the span stand in for all marks when the widest label is sought. They are
    // rounded because every mark is a whole number, the smallest step being 1.
    for (const double x : {g.from, g.to})
        widest = std::max(widest, metrics.horizontalAdvance(label(std::round(x))));
    const double room = widest + metrics.averageCharWidth() * 2;
    // 1, 2, 5, 10, 20, 50...: the finest whose labels stand apart.
    for (double scale = 1;; scale *= 10) {
        for (const double unit : {1.0, 2.0, 5.0}) {
            const double step = unit * scale;
            // The distance between marks in pixels. With a span of 108 on a plot 540 wide, a unit
            // is 5 pixels; if a label needs 30, steps 1, 2 and 5 give 5, 10 and 25 and fail, and
            // 10 gives 50. The scale keeps growing, so some step passes in the end.
            if (step / (g.to - g.from) * g.plot.width() < room)
                continue;
            std::vector<double> ticks;
            // Starts at the first multiple of step inside the span: from -4 with step 10,
            // ceil(-0.4) is a negative zero, the case handled in the next line.
            for (double x = std::ceil(g.from / step) * step; x <= g.to; x += step)
                ticks.push_back(x == 0 ? 0 : x);  // never "-0"
            return ticks;
        }
    }
}

QRectF Chart::PlotArea() const
{
    return placement().plot;
}

QPointF Chart::PointPosition(std::size_t index) const
{
    // Computes the whole layout anew, so the answer holds for the widget's present size, font and
    // data only.
    return pointAt(placement(), 0, index);
}

QPointF Chart::PointPosition(std::size_t line, std::size_t index) const
{
    return pointAt(placement(), line, index);
}

QRectF Chart::BarRect(std::size_t index) const
{
    return barAt(placement(), index);
}

QPointF Chart::pointAt(const Geometry &g, std::size_t line, std::size_t index) const
{
    return {g.x(xOf(line, index)), g.valueY(valueOf(line, index))};
}

QRectF Chart::barAt(const Geometry &g, std::size_t index) const
{
    // Needs at least one bar. Each bar stands in the middle of an equal share of the plot's width.
    const double band = g.plot.width() / static_cast<double>(m_bars.size());
    // A bar takes 70 per cent of its band, up to 2.5 text heights: three bars on 600 pixels have
    // bands of 200, but with text 14 high each is 35 wide and not 140.
    const double barWidth = std::min(band * 0.7, QFontMetricsF(font()).height() * 2.5);
    const double centre = g.plot.left() + band * (static_cast<double>(index) + 0.5);
    const double top = g.valueY(m_bars.at(index).Value);
    return {centre - barWidth / 2, top, barWidth, g.zeroY - top};
}

std::vector<Chart::Tick> Chart::TimeTicks() const
{
    // A time chart without points would only have the dummy span of xRange(), whose marks mean
    // nothing.
    if (m_kind != Kind::Time || Points().empty())
        return {};
    return ticksFor(placement());
}

QSize Chart::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    double least = 360;
    if (m_kind == Kind::Bars) {
        // Every character's label whole, side by side.
        const QFontMetricsF categories(m_categoryFont);
        double widest = 0;
        for (const Bar &bar : m_bars)
            widest = std::max(widest, categories.horizontalAdvance(bar.Category));
        // Border, value labels, and for each bar the widest category plus one character. All bands
        // are equally wide, so the widest label sets the width of each.
        least = std::max(least, 2 * kMargin + metrics.horizontalAdvance(locale().toString(m_top)) + kGap
                                    + static_cast<double>(m_bars.size()) * (widest + metrics.averageCharWidth()));
    }
    return {static_cast<int>(std::ceil(least)), static_cast<int>(std::ceil(metrics.height() * 14))};
}

QSize Chart::sizeHint() const
{
    const QSize least = minimumSizeHint();
    return {std::max(least.width(), 480), std::max(least.height(), 280)};
}

std::pair<int, int> Chart::itemAt(QPointF position) const
{
    const Geometry g = placement();
    if (m_kind == Kind::Bars) {
        // In a bar chart the whole band answers, above the bar too, so a very low bar can still be
        // pointed at.
        if (m_bars.empty() || !g.plot.contains(position))
            return {-1, -1};
        // The right edge belongs to the plot: there the quotient is 1, which with 4 bars gives
        // index 4, and min() brings it back to 3.
        return {0, std::min(static_cast<int>((position.x() - g.plot.left()) / g.plot.width()
                                             * static_cast<double>(m_bars.size())),
                            static_cast<int>(m_bars.size()) - 1)};
    }
    std::pair<int, int> nearest{-1, -1};
    // How far from a point's centre the pointer may be, at least 8 pixels. The loop then shrinks
    // it to the nearest distance found.
    double best = std::max(8.0, QFontMetricsF(font()).height() / 2);
    for (std::size_t line = 0; line < lineCount(); ++line) {
        for (std::size_t i = 0; i < pointCount(line); ++i) {
            const QPointF d = pointAt(g, line, i) - position;
            const double distance = std::hypot(d.x(), d.y());
            // With equal distances the later point wins, because the comparison admits equality.
            if (distance <= best) {
                best = distance;
                nearest = {static_cast<int>(line), static_cast<int>(i)};
            }
        }
    }
    return nearest;
}

bool Chart::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto [line, item] = itemAt(help->pos());
        if (item >= 0)
            QToolTip::showText(help->globalPos(),
                               itemText(static_cast<std::size_t>(line), static_cast<std::size_t>(item)), this);
        else
            QToolTip::hideText();
        // The event ends here, so the base class does not put up a tooltip of its own.
        return true;
    }
    case QEvent::LocaleChange:
        // The description contains month-independent times but also numbers written by the locale,
        // so it is built again.
        dataChanged();
        break;
    case QEvent::FontChange:
        // The size hints are measured in the font; the layout needs no reset, as nothing of it is
        // stored.
        updateGeometry();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void Chart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One layout serves the whole paint, so grid, lines, markers and legend cannot drift apart.
    const Geometry g = placement();
    const QPalette &colours = palette();
    const QColor text = colours.color(QPalette::WindowText);
    const QColor series = colours.color(QPalette::Highlight);
    QColor grid = colours.color(QPalette::Mid);
    grid.setAlpha(80);
    const QFontMetricsF metrics(font());

    if (!m_title.isEmpty()) {
        QFont titleFont = font();
        titleFont.setBold(true);
        painter.setFont(titleFont);
        painter.setPen(text);
        painter.drawText(g.title, Qt::AlignHCenter | Qt::TextWordWrap, m_title);
        painter.setFont(font());
    }

    painter.fillRect(g.plot, colours.color(QPalette::Base));
    // Ends exactly on the top, since SetValueTop() makes m_top a multiple of m_step. A step of
    // zero would never end.
    for (int value = 0; value <= m_top; value += m_step) {
        const double y = g.valueY(value);
        painter.setPen(grid);
        painter.drawLine(QPointF(g.plot.left(), y), QPointF(g.plot.right(), y));
        painter.setPen(text);
        painter.drawText(QRectF(g.plot.left() - g.axisWidth, y - metrics.height() / 2, g.axisWidth - kGap / 2,
                                metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, locale().toString(value));
    }

    // Stays 0 for bars. For the other kinds it decides between drawing axis and lines and showing
    // the notice at the end.
    std::size_t points = 0;
    for (std::size_t line = 0; line < lineCount(); ++line)
        points += pointCount(line);
    if (m_kind == Kind::Bars) {
        painter.setPen(series.darker(130));
        painter.setBrush(series);
        for (std::size_t i = 0; i < m_bars.size(); ++i)
            painter.drawRect(barAt(g, i));
        painter.setFont(m_categoryFont);
        painter.setPen(text);
        // The same bands as in barAt(), so each category stands under its bar. The max() avoids a
        // division by zero when there are no bars.
        const double band = g.plot.width() / static_cast<double>(std::max<std::size_t>(1, m_bars.size()));
        for (std::size_t i = 0; i < m_bars.size(); ++i) {
            painter.drawText(QRectF(g.plot.left() + band * static_cast<double>(i), g.plot.bottom() + kGap / 2, band,
                                    QFontMetricsF(m_categoryFont).height()),
                             Qt::AlignHCenter | Qt::AlignTop, m_bars[i].Category);
        }
        painter.setFont(font());
    } else if (points > 0) {
        // The marks of the horizontal axis, with their labels under the plot.
        std::vector<std::pair<double, QStringList>> marksBelow;
        // Time marks carry two rows, label and context; marks of curves carry one.
        if (m_kind == Kind::Time) {
            for (const Tick &tick : ticksFor(g))
                marksBelow.push_back({g.x(static_cast<double>(tick.When.toMSecsSinceEpoch())),
                                      {tick.Label, tick.Context}});
        } else {
            for (const double x : curveTicks(g))
                marksBelow.push_back({g.x(x), {m_xText ? m_xText(x) : locale().toString(x)}});
        }
        for (const auto &[x, labels] : marksBelow) {
            painter.setPen(grid);
            painter.drawLine(QPointF(x, g.plot.top()), QPointF(x, g.plot.bottom()));
            painter.setPen(text);
            painter.drawLine(QPointF(x, g.plot.bottom()), QPointF(x, g.plot.bottom() + kGap / 2));
            double y = g.plot.bottom() + kGap / 2;
            for (const QString &line : labels) {
                const double w = metrics.horizontalAdvance(line);
                // The text may be moved sideways at the widget's edges while its mark stays at x.
                painter.drawText(centredOn(x, y, w, metrics.height(), 0, width()), Qt::AlignCenter, line);
                y += metrics.height();
            }
        }
        // The faint lines first, under the others; the first line last, on top.
        std::vector<std::size_t> order;
        for (std::size_t line = lineCount(); line-- > 0;) {
            if (faint(line))
                order.insert(order.begin(), line);
            else
                order.push_back(line);
        }
        std::size_t styleIndex = 0;
        std::vector<LineStyle> styles(lineCount(), LineStyle{grid, Marker::Circle});
        for (std::size_t line = 0; line < lineCount(); ++line) {
            // Styles are dealt out in line order, not in drawing order, so the first line that is
            // not faint has the highlight colour even when faint lines precede it.
            if (!faint(line))
                styles[line] = styleOf(styleIndex++, colours);
        }
        for (const std::size_t line : order) {
            QColor colour = styles[line].colour;
            // Replaces the half-transparent grid colour the styles were filled with; faint lines
            // keep only its round marker.
            if (faint(line))
                colour = colours.color(QPalette::Mid);
            QPainterPath path;
            for (std::size_t i = 0; i < pointCount(line); ++i) {
                const QPointF at = pointAt(g, line, i);
                if (i == 0)
                    path.moveTo(at);
                else
                    path.lineTo(at);
            }
            painter.setPen(QPen(colour, faint(line) ? 1 : 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
            // A thin rim in the background colour sets a marker apart from its line and from
            // markers it overlaps. Markers come after the path so that the line does not cross
            // them.
            painter.setPen(QPen(colours.color(QPalette::Base), 1));
            painter.setBrush(colour);
            const double radius = faint(line) ? g.markerRadius * 0.6 : g.markerRadius;
            for (std::size_t i = 0; i < pointCount(line); ++i)
                drawMarker(painter, styles[line].marker, pointAt(g, line, i), radius);
        }
        if (hasLegend()) {
            const std::vector<QRectF> entries = legendAt(g);
            std::size_t entry = 0;
            // entries has boxes only for named lines that are not faint, so it is counted
            // separately; the test below must stay the same as in legendAt(), or names would land
            // in the wrong boxes.
            for (std::size_t line = 0; line < lineCount() && entry < entries.size(); ++line) {
                if (faint(line) || nameOf(line).isEmpty())
                    continue;
                const QRectF &box = entries[entry++];
                // The middle of the three radii kept for the sample, so the line drawn next fills
                // them exactly.
                const QPointF centre(box.left() + 1.5 * g.markerRadius, box.center().y());
                painter.setPen(QPen(styles[line].colour, 2));
                painter.drawLine(centre - QPointF(1.5 * g.markerRadius, 0), centre + QPointF(1.5 * g.markerRadius, 0));
                painter.setPen(QPen(colours.color(QPalette::Base), 1));
                painter.setBrush(styles[line].colour);
                drawMarker(painter, styles[line].marker, centre, g.markerRadius);
                painter.setPen(text);
                painter.drawText(box.adjusted(3 * g.markerRadius + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                 nameOf(line));
            }
        }
    }

    // The frame comes after the data, over the ends of the grid lines and the feet of the bars.
    painter.setPen(colours.color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(g.plot);
    if ((m_kind == Kind::Bars ? m_bars.size() : points) == 0) {
        painter.setPen(text);
        painter.drawText(g.plot, Qt::AlignCenter, tr("Нет данных"));
    }
}
