// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The device that Qt's audio output pulls the sound from: whatever sizes it
// is read in, it gives the renderer's samples in order, then silence; made
// from a band, the band without end, each text keyed at the sample the
// next read starts with.
#include "playback/MorseSource.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// Every test compares the source with a reference made from the same settings. The reference is
// rendered in one call from sample 0, while the source is read in pieces through QIODevice, so a
// sample lost, repeated or shifted at the edge of a read shows up as a difference. The source
// turns byte counts into 16-bit samples and keeps its place between reads, which makes the order
// of reads, pauses and keyings part of what is tested.
class MorseSourceTest : public QObject
{
    Q_OBJECT

private slots:
    void readsTheSoundInAnySizes_data()
    {
        QTest::addColumn<QList<int>>("sizes");  // bytes asked for, in turn, repeated
        QTest::newRow("one period of 20 ms") << QList<int>{1920};
        QTest::newRow("larger than a block") << QList<int>{3 * 8192 + 6};
        // Odd requests are cut to whole samples, so these give 0, 2, 6, 1000 and 2 bytes; the
        // empty first read must not move the position.
        QTest::newRow("odd sizes") << QList<int>{1, 3, 7, 1001, 2};
        QTest::newRow("mixed") << QList<int>{2, 40000, 64, 9998};
    }

    void readsTheSoundInAnySizes()
    {
        QFETCH(QList<int>, sizes);
        keyquill::MorseSettings settings;
        settings.Wpm = 40;
        settings.LeadInMs = 20;
        const std::string text = "PARIS 5?";
        keyquill::MorseRenderer reference(text, settings);
        // The 5000 samples past the end make the comparison run on into the silence after the
        // text.
        std::vector<std::int16_t> expected(static_cast<std::size_t>(reference.TotalSamples()) + 5000);
        reference.Render(0, expected);

        MorseSource source(text, settings);
        // Unbuffered matters: otherwise QIODevice may read ahead into a buffer of its own, and
        // Position() would run ahead of the bytes handed out here.
        QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QVERIFY(source.isSequential());
        QVERIFY(source.bytesAvailable() > 0);
        QByteArray got;
        for (int i = 0; got.size() < qsizetype(expected.size() * 2); ++i) {
            const int size = sizes[i % sizes.size()];
            const QByteArray chunk = source.read(size);
            // Whole samples only, and never nothing: silence follows the end.
            QCOMPARE(chunk.size(), qsizetype(size - size % 2));
            got += chunk;
            QCOMPARE(source.Position(), qint64(got.size() / 2));
        }
        std::vector<std::int16_t> samples(static_cast<std::size_t>(got.size()) / 2);
        std::memcpy(samples.data(), got.constData(), samples.size() * 2);
        // The last read may overshoot the expected length, so the surplus is cut before comparing.
        samples.resize(expected.size());
        QVERIFY(samples == expected);
        QCOMPARE(source.TotalSamples(), reference.TotalSamples());
    }

    void pauseGivesSilenceAndGoesOnWhereItStopped()
    {
        keyquill::MorseSettings settings;
        settings.LeadInMs = 0;
        keyquill::MorseRenderer reference("TEST", settings);
        std::vector<std::int16_t> expected(30000);
        reference.Render(0, expected);

        MorseSource source("TEST", settings);
        QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const auto read = [&](int samples) {
            std::vector<std::int16_t> out(std::size_t(samples), 0);
            source.read(reinterpret_cast<char *>(out.data()), samples * 2);
            return out;
        };
        const auto part = [&](std::size_t from, std::size_t to) {
            return std::vector<std::int16_t>(expected.begin() + std::ptrdiff_t(from),
                                             expected.begin() + std::ptrdiff_t(to));
        };
        QVERIFY(read(1000) == part(0, 1000));
        source.SetPaused(true);
        QVERIFY(read(700) == std::vector<std::int16_t>(700, 0));
        // Position() counts samples of the sound only: the 700 silent ones leave it at 1000,
        // though the stream has moved on to 1700.
        QCOMPARE(source.Position(), qint64(1000));
        source.SetPaused(false);
        QVERIFY(read(2000) == part(1000, 3000));
        // Paused and resumed between two reads: nothing changes.
        source.SetPaused(true);
        source.SetPaused(false);
        QVERIFY(read(500) == part(3000, 3500));
        source.SetPaused(true);
        read(300);

        // The stream's samples map back to the sound's.
        QCOMPARE(source.StreamPosition(), qint64(4500));
        // The stream is 1000 samples of sound, 700 of pause, 2500 of sound and 300 of pause, 4500
        // in all. Within a pause the sound's position stands still, so 1000 to 1700 all give 1000;
        // after it the 700 are taken off, so 3699 gives 2999. The last pause holds at 3500.
        const QList<QPair<qint64, qint64>> map = {
            {0, 0}, {999, 999}, {1000, 1000}, {1699, 1000}, {1700, 1000}, {1701, 1001},
            {3699, 2999}, {3700, 3000}, {4200, 3500}, {4499, 3500}};
        for (const auto &[stream, sound] : map)
            QCOMPARE(source.SoundPosition(stream), sound);
    }

    void bandGoesOnWithTextsKeyedWhereTheReadsHaveGot()
    {
        keyquill::MorseSettings settings;
        settings.Wpm = settings.EffectiveWpm = 35;
        settings.LeadInMs = 0;
        settings.SampleRate = 8000;
        keyquill::BandSettings band;
        band.SnrDb = 10;
        band.QrmStations = 1;
        // Each call builds a separate band from equal arguments, so the two can match sample for
        // sample without sharing state.
        const auto live = [&] { return std::make_unique<keyquill::LiveBand>(settings, band, 21, 7.0); };
        // The same band keyed by hand at the samples the source reports.
        auto reference = live();
        MorseSource source(live());
        QVERIFY(source.Live());
        QCOMPARE(source.SampleRate(), 8000);
        QVERIFY(source.TotalSamples() > std::int64_t(1) << 62);
        QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QByteArray got;
        const QList<int> sizes = {3, 1001, 9000, 64, 40002};
        for (int i = 0; got.size() < 2 * 8000 * 16; ++i) {
            got += source.read(sizes[i % sizes.size()]);
            // Keying comes after the read, so the text starts with the next one. The first three
            // reads give 2, 1000 and 9000 bytes, which puts the first text at sample 5001.
            if (i == 2 || i == 7) {
                const std::int64_t at = source.Key(reference->TextRenderer("K1ABC", settings, std::uint64_t(i)));
                QCOMPARE(at, source.Position());
                reference->Key(at, reference->TextRenderer("K1ABC", settings, std::uint64_t(i)));
            }
            // Only 64 bytes, 32 samples, are read after the second keying, so Unkey() comes when
            // that text has barely begun.
            if (i == 8) {
                source.Unkey();
                reference->Unkey(source.Position());
            }
        }
        std::vector<std::int16_t> samples(static_cast<std::size_t>(got.size()) / 2), expected(samples.size());
        std::memcpy(samples.data(), got.constData(), samples.size() * 2);
        // The reference already holds both keyings and the unkeying at their sample numbers, so
        // one pass must equal the source's many reads.
        reference->Render(0, expected);
        QVERIFY(samples == expected);
        // Noise all through: no stretch of silence anywhere, after the text or between stretches.
        std::size_t zeros = 0, longest = 0;
        for (const std::int16_t v : samples) {
            zeros = v == 0 ? zeros + 1 : 0;
            longest = std::max(longest, zeros);
        }
        // Noise can round to zero now and then, so runs of up to three zeros are allowed.
        QVERIFY2(longest < 4, qPrintable(QString::number(longest)));
    }
};

QTEST_GUILESS_MAIN(MorseSourceTest)
#include "MorseSourceTest.moc"
