// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Recording the private sound server's output and reading Morse back from
// it: what a listener at the sink would hear, as elements and as text.
#pragma once

#include "core/Morse.h"

#include <QProcess>
#include <QString>

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

inline constexpr int kRate = 48000;

// Records the monitor of the server's default sink (PULSE_SERVER) with
// parec, as raw 16-bit mono samples at 48 kHz.
class MonitorRecorder
{
public:
    MonitorRecorder();
    ~MonitorRecorder();
    // True once parec delivers samples.
    bool start();
    // Stops parec; the samples recorded since start().
    std::vector<std::int16_t> stop();
    // The samples recorded so far, while the recording goes on.
    std::vector<std::int16_t> samples() const;
    // When the recording had reached sample, on the clock of Now(): a
    // little after the sample was played, by the recording's latency.
    std::int64_t ReachedMs(std::int64_t sample) const;
    // When sample came in, judged from every block so far: at the
    // recording's rate from the block that came the soonest for its place.
    // A block read late, while the event loop was busy, does not make it
    // late; what is left is the recording's own latency.
    double ArrivedMs(std::int64_t sample) const;

    static std::int64_t Now();

private:
    void take();

    QProcess m_parec;
    QByteArray m_bytes;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_arrivals;  // time, samples by then
};

// Waits, up to ten seconds, until the recording holds elements tones of
// toneHz and some silence after the last; the sample where that last tone
// fell below half, or -1 when it did not come or more tones came. Under
// noise, give the tone's amplitude as loudest: until the recording holds
// an envelope of at least half of it, the noise's own is not taken for
// tones.
std::int64_t WaitForTones(const MonitorRecorder &recorder, int toneHz, std::size_t elements,
                          double loudest = 0);

// A stretch of tone: the samples where its envelope rises through half its
// peak and falls back through it, as the renderer places an element's edges.
struct ToneSpan
{
    std::int64_t On;
    std::int64_t Off;
};

// The stretches of a tone of toneHz in samples, found with an envelope
// averaged over whole periods of the tone and half the loudest envelope
// as threshold. peak receives that loudest envelope.
std::vector<ToneSpan> ToneSpans(const std::vector<std::int16_t> &samples, int toneHz,
                                double *peak = nullptr);

// The text the spans spell at character speed wpm: dots and dashes told
// apart at two units, characters at two units of silence, words at five.
// Latin letters, digits and . / ?; '#' for a pattern without a character.
std::string DecodeMorse(const std::vector<ToneSpan> &spans, int wpm);

// The text as heard: upper case, each run of spaces one space, none at
// either end.
std::string HeardForm(std::string_view text);

// A run of zeros in a recording that the sound does not have: a pause.
struct InsertedSilence
{
    std::int64_t At = 0;  // in the recording
    std::int64_t Length = 0;
};

// Whether recorded is the renderer's sound, sample for sample, after a
// latency of zeros: nothing lost, repeated or changed, with no silence put
// in except the runs of zeros it returns in pauses. Empty when it is;
// otherwise what is wrong.
QString CompareSamples(const std::vector<std::int16_t> &recorded,
                       const std::vector<std::int16_t> &sound,
                       std::vector<InsertedSilence> &pauses);

// A run of zeros no longer than this, put in where the output ran dry for
// a moment, is a dropout: the machine did not give the playing thread time
// (the tests run under sanitizers beside other suites on two cores).
// Nothing is lost or repeated by it, and no pause is this short.
inline constexpr std::int64_t kLongestDropout = kRate / 4;
// More than this many in one playback is a player that cannot keep up.
inline constexpr std::size_t kMostDropouts = 3;

// The dropouts among silences, taken out of it; the longer ones stay.
std::vector<InsertedSilence> TakeDropouts(std::vector<InsertedSilence> &silences);

// Their lengths, for a test's output: " 2712" for each.
QString SilenceLengths(const std::vector<InsertedSilence> &silences);

// recorded without the silences put in, in any order (as CompareSamples
// found them, or split up).
void EraseSilences(std::vector<std::int16_t> &recorded, std::vector<InsertedSilence> silences);

// Wine's PulseAudio driver, when its thread is late, lets the server play
// silence and then skips as much of what comes late: a glitch that
// Windows's own audio engine does not make. Whether recorded is the sound
// in order, every sample as sent, apart from silences put in and forward
// skips of the sound; the silences and the samples skipped are returned,
// and in undone the recording with both undone: what the program gave the
// driver. Empty when it is; otherwise what is wrong.
QString FollowSound(const std::vector<std::int16_t> &recorded, const std::vector<std::int16_t> &sound,
                    std::vector<InsertedSilence> &silences, std::int64_t &skipped,
                    std::vector<std::int16_t> &undone);

// Compares spans with the renderer's elements after a constant offset
// (the latency between playing and recording), within tolerance samples
// per edge. Empty when they agree, otherwise what differs.
QString CompareTiming(const std::vector<ToneSpan> &spans,
                      const std::vector<keyquill::MorseElement> &elements,
                      std::int64_t tolerance);
