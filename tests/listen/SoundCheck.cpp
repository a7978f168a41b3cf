// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/listen/SoundCheck.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>

// Records what a sound server plays and turns it into facts a test can check. A recorder collects
// parec's bytes through take(), which both the process signal and the blocking waits call, and
// logs the sample count at each arrival for later timing. ToneSpans turns samples into on/off
// positions, which DecodeMorse reads as text and CompareTiming holds against the elements sent.
// Separately, walkSound lines a recording up with the sent sound sample by sample and lists the
// silences put in, for the helpers after it to sort, print or cut out. Positions are sample
// indices at kRate throughout.
MonitorRecorder::MonitorRecorder()
{
    QObject::connect(&m_parec, &QProcess::readyReadStandardOutput,
                     [this] { take(); });
}

MonitorRecorder::~MonitorRecorder()
{
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }
}

std::int64_t MonitorRecorder::Now()
{
    // The steady clock has no fixed epoch, so these times mean something only against each other.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void MonitorRecorder::take()
{
    const QByteArray bytes = m_parec.readAllStandardOutput();
    // The signal may already have emptied the pipe when start() or stop() calls here; an empty
    // read must not log an arrival.
    if (bytes.isEmpty())
        return;
    m_bytes += bytes;
    // The count is cumulative and in whole samples: an odd last byte waits for its other half.
    m_arrivals.emplace_back(Now(), m_bytes.size() / 2);
}

std::int64_t MonitorRecorder::ReachedMs(std::int64_t sample) const
{
    for (const auto &[time, samples] : m_arrivals) {
        // A count of 480 covers samples 0 to 479, so sample 480 is reached only with a later
        // block.
        if (samples > sample)
            return time;
    }
    return -1;
}

double MonitorRecorder::ArrivedMs(std::int64_t sample) const
{
    double soonest = 0;
    bool any = false;
    for (const auto &[time, samples] : m_arrivals) {
        // Where sample zero would lie in time had this block come without delay; the smallest
        // value is from the least delayed block. Blocks of (1000 ms, 480) and (1030 ms, 960) give
        // 990 and 1010, so sample 959 is put at 990 + 20 = 1010 ms, not 1030.
        const double base = double(time) - double(samples) * 1000.0 / kRate;
        if (!any || base < soonest)
            soonest = base;
        any = true;
    }
    return any ? soonest + double(sample + 1) * 1000.0 / kRate : -1;
}

bool MonitorRecorder::start()
{
    // Sample positions count from this start, so the bytes and the arrivals must be cleared
    // together.
    m_bytes.clear();
    m_arrivals.clear();
    m_parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_parec.start(QStringLiteral("parec"),
                  {QStringLiteral("--device=@DEFAULT_MONITOR@"), QStringLiteral("--raw"),
                   QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                   QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
    if (!m_parec.waitForStarted(5000))
        return false;
    // The sink's monitor sends silence all the time: the first bytes show
    // that the recording runs.
    QElapsedTimer clock;
    clock.start();
    while (m_bytes.isEmpty() && clock.elapsed() < 5000) {
        if (m_parec.waitForReadyRead(100))
            take();
    }
    return !m_bytes.isEmpty();
}

std::vector<std::int16_t> MonitorRecorder::stop()
{
    take();
    m_parec.terminate();
    m_parec.waitForFinished(5000);
    // Picks up what parec still wrote between the first take and its end.
    take();
    return samples();
}

std::vector<std::int16_t> MonitorRecorder::samples() const
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(m_bytes.size()) / 2);
    // The bytes are little-endian (s16le) and copied unconverted, so the host must be
    // little-endian too.
    std::memcpy(samples.data(), m_bytes.constData(), samples.size() * 2);
    return samples;
}

std::vector<ToneSpan> ToneSpans(const std::vector<std::int16_t> &samples, int toneHz, double *peak)
{
    // The tone's I and Q, each averaged twice over one whole period of the
    // tone: once is not enough on an edge, where the rising amplitude leaves
    // a ripple at twice the tone that moves the half point by several
    // samples; the second pass takes it out. The two windows are centred
    // together, so that an edge's half point stays on its sample.
    const auto period = static_cast<std::size_t>(std::lround(double(kRate) / toneHz));
    const std::size_t n = samples.size();
    // Running sums make each window one subtraction. The window for k begins before samples ahead
    // of it; where it would reach past either end, the output stays zero.
    const auto average = [&](const std::vector<double> &v, std::size_t before) {
        std::vector<double> sums(v.size() + 1, 0.0), out(v.size(), 0.0);
        for (std::size_t k = 0; k < v.size(); ++k)
            sums[k + 1] = sums[k] + v[k];
        for (std::size_t k = before; k + period - before <= v.size(); ++k)
            out[k] = (sums[k - before + period] - sums[k - before]) / double(period);
        return out;
    };
    std::vector<double> i(n), q(n);
    const double w = 2 * std::numbers::pi * toneHz / kRate;
    for (std::size_t k = 0; k < n; ++k) {
        // Mixing with cosine and sine at the tone's own frequency makes the result independent of
        // the tone's phase.
        i[k] = samples[k] * std::cos(w * double(k));
        q[k] = samples[k] * std::sin(w * double(k));
    }
    // An even window lies half a sample early; the second one makes up for it.
    const std::size_t first = period / 2, second = period % 2 == 0 ? period / 2 - 1 : period / 2;
    // At 600 Hz the period is 80: the first window spans k-40 to k+39, the second k-39 to k+40,
    // and together they are symmetric. An odd period, such as 69, is centred with 34 both times.
    i = average(average(i, first), second);
    q = average(average(q, first), second);
    std::vector<double> envelope(n, 0.0);
    double loudest = 0;
    for (std::size_t k = 0; k < n; ++k) {
        // The averaged products hold half the amplitude, hence the factor of two.
        envelope[k] = 2.0 * std::hypot(i[k], q[k]);
        loudest = std::max(loudest, envelope[k]);
    }
    if (peak)
        *peak = loudest;
    std::vector<ToneSpan> spans;
    const double threshold = loudest / 2;
    bool on = false;
    for (std::size_t k = 0; k < n; ++k) {
        // The threshold is relative, so without the floor of 1000 even pure silence would pass:
        // its envelope and its threshold are both zero.
        const bool above = loudest > 1000 && envelope[k] >= threshold;
        // Off stays -1 until the envelope falls; it then names the first sample below the
        // threshold, so the span's length is Off - On.
        if (above && !on)
            spans.push_back({std::int64_t(k), -1});
        if (!above && on)
            spans.back().Off = std::int64_t(k);
        on = above;
    }
    if (on)
        spans.back().Off = std::int64_t(n);
    return spans;
}

std::string DecodeMorse(const std::vector<ToneSpan> &spans, int wpm)
{
    std::map<std::string, char> letters;
    for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./?"))
        letters[std::string(keyquill::MorseCode(static_cast<unsigned char>(c)))] = c;
    // A unit lasts 1.2 / wpm seconds: at 20 wpm 60 ms, or 2880 samples. A dot is then 2880 samples
    // and a dash 8640, with the limit of 5760 halfway between.
    const double unit = 1.2 / wpm * kRate;
    std::string text, code;
    const auto flush = [&] {
        if (code.empty())
            return;
        const auto found = letters.find(code);
        text += found == letters.end() ? '#' : found->second;
        code.clear();
    };
    for (std::size_t k = 0; k < spans.size(); ++k) {
        if (k > 0) {
            const double gap = double(spans[k].On - spans[k - 1].Off);
            // A word gap passes both tests, and the order matters: the letter must be written
            // before the space.
            if (gap > 2 * unit)
                flush();
            if (gap > 5 * unit)
                text += ' ';
        }
        code += double(spans[k].Off - spans[k].On) > 2 * unit ? '-' : '.';
    }
    // No gap follows the last character, so it is still pending here.
    flush();
    return text;
}

std::string HeardForm(std::string_view text)
{
    std::string heard;
    for (char c : text) {
        if (c == ' ' && (heard.empty() || heard.back() == ' '))
            continue;
        // toupper is undefined for negative values, which a plain char may hold.
        heard += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    while (!heard.empty() && heard.back() == ' ')
        heard.pop_back();
    return heard;
}

QString CompareTiming(const std::vector<ToneSpan> &spans,
                      const std::vector<keyquill::MorseElement> &elements, std::int64_t tolerance)
{
    // Equal counts are what allow one index for both lists below.
    if (spans.size() != elements.size())
        return QStringLiteral("%1 tones heard, %2 elements sent").arg(spans.size()).arg(elements.size());
    if (spans.empty())
        return {};
    // The first rising edge sets the offset, so it agrees by definition, and any error in it shows
    // up in all the other edges.
    const std::int64_t offset = spans[0].On - elements[0].On;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const std::int64_t on = spans[k].On - offset, off = spans[k].Off - offset;
        if (std::abs(on - elements[k].On) > tolerance || std::abs(off - elements[k].Off) > tolerance) {
            return QStringLiteral("element %1 sent %2..%3, heard %4..%5 (after the latency of %6 samples)")
                .arg(k)
                .arg(elements[k].On)
                .arg(elements[k].Off)
                .arg(on)
                .arg(off)
                .arg(offset);
        }
    }
    return {};
}

namespace {

// How many samples must agree after a skip before the recording is taken
// to go on there: a few periods of the tone, which no coincidence repeats.
constexpr std::size_t kSkipMatch = 256;

// Walks recorded along sound. Zeros where the sound goes on are silence
// put in; with maxSkip, samples the sound has further on (up to maxSkip
// ahead) are a skip, added to skipped. undone, when given, receives the
// recording without the silences and with what was skipped.
QString walkSound(const std::vector<std::int16_t> &recorded, const std::vector<std::int16_t> &sound,
                  std::vector<InsertedSilence> &silences, std::size_t maxSkip, std::int64_t &skipped,
                  std::vector<std::int16_t> *undone)
{
    silences.clear();
    skipped = 0;
    const auto nonZero = [](std::int16_t v) { return v != 0; };
    const auto firstSound = std::find_if(sound.begin(), sound.end(), nonZero);
    const auto firstHeard = std::find_if(recorded.begin(), recorded.end(), nonZero);
    if (firstSound == sound.end() || firstHeard == recorded.end())
        return QStringLiteral("nothing heard");
    // Zeros at the sound's end need not be in the recording; for {0, 5, 0, 7, 0} last is 3.
    const std::size_t last = std::size_t(sound.rend() - std::find_if(sound.rbegin(), sound.rend(), nonZero)) - 1;
    std::size_t k = std::size_t(firstSound - sound.begin());
    // Both walks begin at their first non-zero sample, so the latency's zeros are not listed as a
    // silence.
    std::size_t at = std::size_t(firstHeard - recorded.begin());
    if (undone)
        undone->assign(recorded.begin(), firstHeard);
    const auto goesOnAt = [&](std::size_t from) {
        const std::size_t n = std::min({kSkipMatch, recorded.size() - at, sound.size() - from});
        return n > 0 && std::equal(recorded.begin() + std::ptrdiff_t(at), recorded.begin() + std::ptrdiff_t(at + n),
                                   sound.begin() + std::ptrdiff_t(from));
    };
    while (k <= last) {
        if (at >= recorded.size())
            return QStringLiteral("the recording ends at sample %1 of the sound").arg(k);
        // Equality is tried first, so zeros belonging to the sound are used up before extra ones
        // count. With sound 5 0 7 and recording 5 0 0 0 7, the silence listed is At 2, Length 2.
        if (recorded[at] == sound[k]) {
            if (undone)
                undone->push_back(sound[k]);
            ++k;
            ++at;
            continue;
        }
        // Where silence put in started inside zeros of the sound cannot be
        // told, nor does it matter.
        if (recorded[at] == 0) {
            // k stays where it is: the sound must go on with the same sample after the zeros.
            const std::size_t from = at;
            while (at < recorded.size() && recorded[at] == 0)
                ++at;
            silences.push_back({std::int64_t(from), std::int64_t(at - from)});
            continue;
        }
        // The shortest skip that matches wins. With maxSkip 0 the search does not run and any
        // non-zero mismatch is an error.
        std::size_t skip = 1;
        while (skip <= maxSkip && k + skip <= last && !goesOnAt(k + skip))
            ++skip;
        if (skip > maxSkip || k + skip > last) {
            return QStringLiteral("sample %1 of the sound is %2, heard %3")
                .arg(k)
                .arg(sound[k])
                .arg(recorded[at]);
        }
        if (undone)
            undone->insert(undone->end(), sound.begin() + std::ptrdiff_t(k), sound.begin() + std::ptrdiff_t(k + skip));
        skipped += std::int64_t(skip);
        // at does not move: the sample that failed to match is compared again, now with the
        // sound's later place.
        k += skip;
    }
    if (undone)
        undone->insert(undone->end(), recorded.begin() + std::ptrdiff_t(at), recorded.end());
    return {};
}

}  // namespace

QString CompareSamples(const std::vector<std::int16_t> &recorded,
                       const std::vector<std::int16_t> &sound,
                       std::vector<InsertedSilence> &pauses)
{
    std::int64_t skipped = 0;
    return walkSound(recorded, sound, pauses, 0, skipped, nullptr);
}

QString FollowSound(const std::vector<std::int16_t> &recorded, const std::vector<std::int16_t> &sound,
                    std::vector<InsertedSilence> &silences, std::int64_t &skipped,
                    std::vector<std::int16_t> &undone)
{
    // One skip may reach at most kRate samples, a second of sound, ahead.
    return walkSound(recorded, sound, silences, kRate, skipped, &undone);
}

std::vector<InsertedSilence> TakeDropouts(std::vector<InsertedSilence> &silences)
{
    std::vector<InsertedSilence> dropouts;
    std::erase_if(silences, [&](const InsertedSilence &s) {
        // The limit is inclusive: 12000 samples, a quarter of a second, is still a dropout.
        if (s.Length > kLongestDropout)
            return false;
        dropouts.push_back(s);
        return true;
    });
    return dropouts;
}

QString SilenceLengths(const std::vector<InsertedSilence> &silences)
{
    QString lengths;
    for (const InsertedSilence &s : silences)
        lengths += QStringLiteral(" %1").arg(s.Length);
    return lengths;
}

void EraseSilences(std::vector<std::int16_t> &recorded, std::vector<InsertedSilence> silences)
{
    std::sort(silences.begin(), silences.end(),
              [](const InsertedSilence &a, const InsertedSilence &b) { return a.At < b.At; });
    // Erasing from the back keeps the earlier positions valid. With runs at 10 (length 5) and 100,
    // erasing the first one first would move the second to 95. The runs must not overlap.
    for (auto s = silences.rbegin(); s != silences.rend(); ++s)
        recorded.erase(recorded.begin() + s->At, recorded.begin() + s->At + s->Length);
}

std::int64_t WaitForTones(const MonitorRecorder &recorder, int toneHz, std::size_t elements, double loudest)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        // qWait runs the event loop, which is what lets the recorder take in new samples.
        QTest::qWait(10);
        const std::vector<std::int16_t> samples = recorder.samples();
        double peak = 0;
        const std::vector<ToneSpan> spans = ToneSpans(samples, toneHz, &peak);
        // With the default loudest of 0 this is never true, and the check is off.
        if (peak < loudest / 2)
            continue;
        // Requires more than 960 samples, 20 ms, after the last tone, so that one still sounding
        // is not taken as finished. elements must be at least one, since back() needs a span.
        if (spans.size() == elements && spans.back().Off + kRate / 50 < std::int64_t(samples.size()))
            return spans.back().Off;
        if (spans.size() > elements)
            return -1;
    }
    return -1;
}
