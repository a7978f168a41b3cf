// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The history's chart widget on the offscreen platform: time marks a reader
// can tell apart, a perfect score drawn whole, and the values as a screen
// reader hears them.
#include "widgets/Chart.h"

#include "core/ScoreFigures.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include <ctime>

namespace {

QDateTime at(const QString &when)
{
    return QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Points at these times, their values rising.
std::vector<Chart::Point> points(const QStringList &times)
{
    std::vector<Chart::Point> result;
    for (const QString &t : times)
        result.push_back({at(t), 40.0 + 10.0 * static_cast<double>(result.size())});
    return result;
}

}  // namespace

class ChartTest : public QObject
{
    Q_OBJECT

private slots:
    void timeMarksReadWell_data()
    {
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("label");         // what every mark's label looks like
        QTest::addColumn<QStringList>("contexts");  // the dates or years written under them
        QTest::newRow("minutes") << QStringList{"2026-12-15 09:03", "2026-12-15 09:21", "2026-12-15 09:40"}
                                 << "^\\d\\d:\\d\\d$" << QStringList{"15 дек. 2026"};
        QTest::newRow("hours over midnight") << QStringList{"2026-12-15 21:00", "2026-12-16 03:30"}
                                             << "^\\d\\d:00$" << QStringList{"15 дек. 2026", "16 дек."};
        QTest::newRow("days") << QStringList{"2024-03-01 09:00", "2024-03-09 18:00", "2024-03-20 07:15"}
                              << "^\\d{1,2} мар\\.$" << QStringList{"2024"};
        QTest::newRow("weeks") << QStringList{"2026-10-07 04:07", "2026-11-14 01:13", "2026-12-15 14:47"}
                               << "^\\d{1,2} [а-я]{3,4}\\.?$" << QStringList{"2026"};
        QTest::newRow("months over a new year")
            << QStringList{"2024-08-11 10:00", "2024-12-30 10:00", "2025-05-02 10:00"}
            << "^[а-я]{3,4}\\.?$" << QStringList{"2024", "2025"};
    }

    // Short labels, each different, on round times, with the date they
    // belong to written on the first and wherever it changes.
    void timeMarksReadWell()
    {
        QFETCH(QStringList, times);
        QFETCH(QString, label);
        QFETCH(QStringList, contexts);
        Chart chart;
        chart.resize(600, 300);
        chart.SetPoints(points(times));
        const std::vector<Chart::Tick> ticks = chart.TimeTicks();
        QVERIFY2(ticks.size() >= 3 && ticks.size() <= 12, qPrintable(QString::number(ticks.size())));
        QVERIFY(!ticks.front().Context.isEmpty());
        const qint64 step = ticks[1].When.toSecsSinceEpoch() - ticks[0].When.toSecsSinceEpoch();
        QSet<QString> labels;
        QStringList contextsSeen;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const Chart::Tick &tick = ticks[i];
            QVERIFY2(QRegularExpression(label).match(tick.Label).hasMatch(), qPrintable(tick.Label));
            labels << tick.Label;
            if (!tick.Context.isEmpty())
                contextsSeen << tick.Context;
            // Round: a whole number of steps from midnight, or midnight itself.
            const qint64 seconds = tick.When.toSecsSinceEpoch();
            QVERIFY2(step < 24 * 3600 ? seconds % step == 0 : tick.When.time() == QTime(0, 0), qPrintable(tick.Label));
            if (i > 0) {
                // The same step throughout, give or take a month's length.
                const qint64 here = seconds - ticks[i - 1].When.toSecsSinceEpoch();
                QVERIFY2(here > 0 && std::abs(here - step) <= 3 * 24 * 3600, qPrintable(tick.Label));
            }
        }
        QCOMPARE(labels.size(), qsizetype(ticks.size()));
        QCOMPARE(contextsSeen, contexts);
        // The marks span the checks, the first and the last inside the plot.
        QVERIFY(ticks.front().When <= at(times.front()).addSecs(step)
                && ticks.back().When >= at(times.back()).addSecs(-step));
        for (std::size_t i = 0; i < std::size_t(times.size()); ++i)
            QVERIFY(chart.PlotArea().contains(chart.PointPosition(i)));
    }

    // The markers of a perfect copy and of a copy of nothing right are
    // drawn whole inside the plot, not cut by its edges; so is a full bar.
    void extremesAreDrawnWhole()
    {
        Chart line;
        line.resize(500, 280);
        line.SetPoints({{at("2024-03-01 09:00"), 100.0}, {at("2024-03-01 09:30"), 0.0}, {at("2024-03-01 10:00"), 100.0}});
        const QImage image = line.grab().toImage();
        const QColor series = line.palette().color(QPalette::Highlight);
        const QRectF plot = line.PlotArea();
        for (std::size_t i = 0; i < line.Points().size(); ++i) {
            const QPoint centre = line.PointPosition(i).toPoint();
            QCOMPARE(image.pixelColor(centre), series);
            // Away from the line, up and down to the marker's edges, which
            // lie inside the plot's.
            int top = centre.y(), bottom = centre.y();
            while (top > 0 && image.pixelColor(centre.x(), top) == series)
                --top;
            while (bottom < image.height() - 1 && image.pixelColor(centre.x(), bottom) == series)
                ++bottom;
            QVERIFY2(top > plot.top() + 1 && bottom < plot.bottom() - 1,
                     qPrintable(QStringLiteral("point %1: from %2 to %3, plot from %4 to %5")
                                    .arg(i).arg(top).arg(bottom).arg(plot.top()).arg(plot.bottom())));
        }

        Chart bars;
        bars.resize(500, 280);
        bars.SetBars({{QStringLiteral("О"), 100.0}, {QStringLiteral("0"), 25.0}});
        const QImage barImage = bars.grab().toImage();
        const QRectF full = bars.BarRect(0);
        QVERIFY(full.top() > bars.PlotArea().top());
        QCOMPARE(barImage.pixelColor(full.center().toPoint()), series);
        QCOMPARE(bars.BarRect(1).height() * 4, full.height());
    }

    // An axis for speeds or counts ends on a round mark at or above the
    // highest value, with at most five marks above zero, and a value sits
    // where its share of the axis says.
    void valueAxisEndsOnARoundMark_data()
    {
        QTest::addColumn<double>("highest");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("step");
        QTest::newRow("nothing yet") << 0.0 << 1 << 1;
        QTest::newRow("one lesson") << 1.0 << 1 << 1;
        QTest::newRow("seven lessons") << 7.0 << 8 << 2;
        QTest::newRow("a mark exactly") << 25.0 << 25 << 5;
        QTest::newRow("23 WPM") << 23.0 << 25 << 5;
        QTest::newRow("41 lessons") << 41.0 << 50 << 10;
        QTest::newRow("past a hundred") << 137.0 << 150 << 50;
    }

    void valueAxisEndsOnARoundMark()
    {
        QFETCH(double, highest);
        QFETCH(int, top);
        QFETCH(int, step);
        Chart chart;
        chart.resize(500, 280);
        chart.SetValueTop(highest);
        QCOMPARE(chart.ValueTop(), top);
        QCOMPARE(chart.ValueStep(), step);
        chart.SetPoints({{at("2024-03-01 09:00"), 0.0}, {at("2024-03-01 09:30"), highest}, {at("2024-03-01 10:00"), top / 2.0}});
        const double zero = chart.PointPosition(0).y();
        const double full = zero - 2 * (zero - chart.PointPosition(2).y());
        QVERIFY(full >= chart.PlotArea().top());
        QCOMPARE(qRound(chart.PointPosition(1).y()), qRound(zero - highest / top * (zero - full)));
    }

    // Clean copy and copy through noise as two lines over one time axis:
    // each in the legend with its own colour, and told one after the other.
    void linesApartWithALegend()
    {
        Chart chart;
        chart.resize(600, 320);
        chart.SetSeries({{QStringLiteral("Чистый сигнал"), {{at("2024-03-01 09:00"), 90.0}, {at("2024-03-01 10:00"), 100.0}}, false},
                         {QStringLiteral("С помехами"), {{at("2024-03-01 09:30"), 40.0}}, false}});
        QCOMPARE(chart.accessibleDescription(),
                 QStringLiteral("Чистый сигнал: Значений: 2, с 2024-03-01 09:00 по 2024-03-01 10:00; наименьшее — 90,0 %, "
                                "наибольшее — 100,0 %. 2024-03-01 09:00 — 90,0 %; 2024-03-01 10:00 — 100,0 %. "
                                "С помехами: Значений: 1. 2024-03-01 09:30 — 40,0 %."));
        const std::vector<QRectF> legend = chart.LegendEntries();
        QCOMPARE(legend.size(), std::size_t(2));
        QVERIFY(legend[0].right() < legend[1].left());
        QVERIFY(legend[1].bottom() <= chart.PlotArea().top());
        QVERIFY(chart.PointPosition(0, 0).x() < chart.PointPosition(1, 0).x());
        QVERIFY(chart.PointPosition(1, 0).x() < chart.PointPosition(0, 1).x());

        const QImage image = chart.grab().toImage();
        const QColor clean = image.pixelColor(chart.PointPosition(0, 0).toPoint());
        const QColor noisy = image.pixelColor(chart.PointPosition(1, 0).toPoint());
        QCOMPARE(clean, chart.palette().color(QPalette::Highlight));
        QVERIFY(noisy != clean && noisy != chart.palette().color(QPalette::Base));
        // Each legend entry shows its line's colour, and only its own.
        const auto holds = [&](const QRectF &box, const QColor &colour) {
            const QRect r = box.toRect();
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    if (image.pixelColor(x, y) == colour)
                        return true;
                }
            }
            return false;
        };
        QVERIFY(holds(legend[0], clean) && !holds(legend[0], noisy));
        QVERIFY(holds(legend[1], noisy) && !holds(legend[1], clean));

        // One line again: no legend, and told as before.
        chart.SetPoints({{at("2024-03-01 09:00"), 87.5}});
        QVERIFY(chart.LegendEntries().empty());
        QCOMPARE(chart.accessibleDescription(), QStringLiteral("Значений: 1. 2024-03-01 09:00 — 87,5 %."));
    }

    // Curves against a numeric axis (accuracy against the SNR): the latest
    // in the legend, earlier ones faint behind it, every one told by name.
    void curvesOverANumericAxis()
    {
        Chart chart;
        chart.resize(600, 320);
        chart.SetCurves({{QStringLiteral("Сейчас"), {{10, 100.0}, {0, 80.0}, {-10, 20.0}}, false},
                         {QStringLiteral("Тест 1"), {{10, 90.0}, {0, 50.0}}, true}},
                        [](double db) { return QStringLiteral("%1 дБ").arg(db); });
        QCOMPARE(chart.accessibleDescription(),
                 QStringLiteral("Сейчас: Значений: 3, с 10 дБ по -10 дБ; наименьшее — 20,0 %, наибольшее — 100,0 %. "
                                "10 дБ — 100,0 %; 0 дБ — 80,0 %; -10 дБ — 20,0 %. Тест 1: Значений: 2, с 10 дБ по 0 дБ; "
                                "наименьшее — 50,0 %, наибольшее — 90,0 %. 10 дБ — 90,0 %; 0 дБ — 50,0 %."));
        QCOMPARE(chart.LegendEntries().size(), std::size_t(1));
        QVERIFY(chart.Points().empty());
        QVERIFY(chart.TimeTicks().empty());
        const QRectF plot = chart.PlotArea();
        const QPointF high = chart.PointPosition(0, 0), mid = chart.PointPosition(0, 1), low = chart.PointPosition(0, 2);
        QVERIFY(plot.contains(high) && plot.contains(low));
        // Higher SNR to the right, at even steps; a better copy higher up.
        QVERIFY(low.x() < mid.x() && mid.x() < high.x());
        QVERIFY(std::abs((high.x() - mid.x()) - (mid.x() - low.x())) < 1e-6);
        QVERIFY(high.y() < mid.y() && mid.y() < low.y());
        QCOMPARE(chart.PointPosition(1, 0).x(), high.x());
        QVERIFY(chart.PointPosition(1, 0).y() > high.y());
    }

    // An accuracy reads as the check, the history's table and the command
    // line write it: cut to tenths, never rounded up, so that the chart
    // cannot say 88,6 % or 100,0 % of a check that reads 88,5 % or 99,9 %.
    void accuracyIsCutToTenthsAsEverywhere_data()
    {
        QTest::addColumn<double>("accuracy");
        QTest::addColumn<QString>("shown");
        QTest::newRow("31 of 35, 88.571...") << 100.0 * 31 / 35 << "88,5 %";
        QTest::newRow("443 of 500, 88.6 as 88.5999... in binary") << 100.0 * 443 / 500 << "88,6 %";
        QTest::newRow("a half tenth below 100") << 99.95 << "99,9 %";
        QTest::newRow("1999 of 2000") << 100.0 * 1999 / 2000 << "99,9 %";
        QTest::newRow("a hair below a tenth") << 0.0999 << "0,0 %";
        QTest::newRow("two thirds") << 100.0 * 2 / 3 << "66,6 %";
        QTest::newRow("perfect") << 100.0 << "100,0 %";
        QTest::newRow("nothing") << 0.0 << "0,0 %";
    }

    void accuracyIsCutToTenthsAsEverywhere()
    {
        QFETCH(double, accuracy);
        QFETCH(QString, shown);
        Chart chart;
        chart.SetPoints({{at("2024-03-01 09:00"), accuracy}});
        QCOMPARE(chart.accessibleDescription(), QStringLiteral("Значений: 1. 2024-03-01 09:00 — %1.").arg(shown));
        QCOMPARE(QString::fromStdString(keyquill::FormatAccuracy(accuracy, ',')) + QStringLiteral(" %"), shown);
    }

    void screenReaderHearsTheValues_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("a line over time")
            << "line"
            << "Значений: 3, с 2024-03-01 09:00 по 2024-03-01 10:00; наименьшее — 40,0 %, наибольшее — 90,0 %. "
               "2024-03-01 09:00 — 70,0 %; 2024-03-01 09:30 — 40,0 %; 2024-03-01 10:00 — 90,0 %.";
        QTest::newRow("a point alone") << "point" << "Значений: 1. 2024-03-01 09:00 — 87,5 %.";
        QTest::newRow("bars") << "bars" << "Значений: 2. Б — 50,0 %; 0 — 100,0 %.";
        QTest::newRow("nothing") << "none" << "Нет данных.";
    }

    void screenReaderHearsTheValues()
    {
        QFETCH(QString, kind);
        QFETCH(QString, description);
        Chart chart;
        chart.SetTitle(QStringLiteral("Точность, %"));
        // What was there before is replaced, not added to.
        chart.SetBars({{QStringLiteral("Ж"), 10.0}});
        if (kind == QLatin1String("line"))
            chart.SetPoints({{at("2024-03-01 09:00"), 70.0}, {at("2024-03-01 09:30"), 40.0}, {at("2024-03-01 10:00"), 90.0}});
        else if (kind == QLatin1String("point"))
            chart.SetPoints({{at("2024-03-01 09:00"), 87.5}});
        else if (kind == QLatin1String("bars"))
            chart.SetBars({{QStringLiteral("Б"), 50.0}, {QStringLiteral("0"), 100.0}});
        else
            chart.SetPoints({});
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&chart);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Chart);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Точность, %"));
        QCOMPARE(accessible->text(QAccessible::Description), description);
        QCOMPARE(chart.focusPolicy(), Qt::NoFocus);
    }
};

int main(int argc, char *argv[])
{
    // Dates are the local ones; here local time is UTC.
    qputenv("TZ", "UTC");
    tzset();
    QApplication app(argc, argv);
    ChartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ChartTest.moc"
