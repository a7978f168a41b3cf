// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the sound of a text through Qt's audio output: play from the start,
// pause and resume at the same sample, stop back to the start.
//
// The output lives in a thread of its own and the interface thread never
// waits for it: a sound server that stalls can hold the output's calls for
// as long as it likes. Every call here is a request that returns at once;
// the output answers each, and one that gets no answer within a time limit
// makes the player stop with failed() and count as unresponsive until the
// output answers again.
//
// Besides a text from start to end, it plays band conditions without end
// (PlayBand) and keys texts into them as they play, on one output opened
// once: the band's noise goes on between the texts.
#pragma once

#include "core/BandConditions.h"
#include "core/Morse.h"

#include <QAudioDevice>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class MorseSource;
class PlaybackWorker;

class MorsePlayer : public QObject
{
    Q_OBJECT

public:
    enum class State { Stopped, Playing, Paused };

    // What the output holds ahead of what is heard, which PulseAudio splits
    // between the stream and the sink. Listening: half a second, which a
    // busy machine (both cores taken by builds) does not drain; with a fifth
    // of a second the output ran dry now and then there, and the server,
    // catching up, skipped whole 20 ms blocks. A pause is heard up to that
    // much after the click, which listening can bear. A prompt (the drill's
    // character, the callsign run's call): a fifth of a second, since each
    // is a new short sound whose start should follow the key soon, and whose
    // timing is read from the sample played, not from when it was queued.
    static constexpr int kListeningBufferMs = 500;
    static constexpr int kPromptBufferMs = 200;

    explicit MorsePlayer(QObject *parent = nullptr, int bufferMs = kListeningBufferMs);
    ~MorsePlayer() override;

    // The output the sound goes to; a null device when there is none (no
    // sound server, no card).
    static QAudioDevice OutputDevice();

    // Plays the text from its first sample with these settings and table of
    // signs. Throws what the renderer throws (nothing plays then); an output
    // that does not start, or does not answer, gives failed().
    void Play(std::string_view cp1251Text, const keyquill::MorseSettings &settings,
              keyquill::MorseSigns signs = keyquill::MorseSigns::Basic, const keyquill::BandSettings &band = {},
              std::uint64_t seed = 0);
    // Plays the band alone, without end, until Stop: its noise, crashes and
    // other stations drawn from seed, at the levels a text played with
    // these settings under band would have. Texts are keyed in with Key.
    // Throws std::invalid_argument for settings out of range; an output
    // that does not start, or does not answer, gives failed().
    void PlayBand(const keyquill::MorseSettings &settings, const keyquill::BandSettings &band, std::uint64_t seed);
    // Keys the text into the band playing, from the first sample handed to
    // the output after the request reaches it: the sooner the better, and
    // never a wait for the output. Its fading, fist and chirp come from
    // seed; the tone is the band's. keyed() tells where it went. Returns
    // the request's number, or 0 when no band plays. Throws what the
    // renderer throws, and std::invalid_argument for another sample rate.
    unsigned Key(std::string_view cp1251Text, const keyquill::MorseSettings &settings,
                 keyquill::MorseSigns signs = keyquill::MorseSigns::Basic, std::uint64_t seed = 0);
    // What was keyed fades out in a few milliseconds, from the next sample
    // handed to the output on; the band goes on.
    void Unkey();
    bool PlaysBand() const { return m_band.has_value() && m_state != State::Stopped; }

    // Pause and Resume are heard after what the output holds (up to the
    // buffer), and the sound goes on at the very sample where it stopped.
    void Pause();
    void Resume();
    // Silences at once and goes back to the start.
    void Stop();

    State state() const { return m_state; }
    // The samples of the sound played so far, and its length; both 0 when
    // stopped, and the length 0 for a band, which has none.
    std::int64_t PlayedSamples() const { return m_played; }
    std::int64_t TotalSamples() const { return m_total; }
    int SampleRate() const { return m_rate; }
    // When the output plays sample of the sound, or played it, on the steady
    // clock: from the positions the output told lately and the moments they
    // were read, at the sample rate, by the reading that puts it soonest. A
    // reading taken late, on a busy machine, so does not make the sample
    // late, and once the output has stalled, the readings after the stall
    // soon are all there is. It holds between the output's reports, which
    // come only now and then, and for a sample still to come. Nothing unless
    // playing with a position told; across a pause it is off by the pause.
    std::optional<std::chrono::steady_clock::time_point> SampleTime(std::int64_t sample) const;
    // The output has not answered a request in time and has not answered
    // since; a new Play fails at once meanwhile.
    bool Unresponsive() const { return m_unresponsive; }

    // How long a request may go unanswered.
    static constexpr int kAnswerMs = 3000;

signals:
    void stateChanged(MorsePlayer::State state);
    // Now and then while playing or paused, for the progress display.
    void progressed();
    // Playback could not start or broke off; the player has stopped.
    void failed(const QString &message);
    // The output answered again after it had not.
    void recovered();
    // The sound played to its very end (just before the player stops).
    void ended();
    // Text number request of Key goes into the band from sample start of
    // the sound on: its own sample 0 plays there.
    void keyed(unsigned request, qint64 start);

private:
    void setState(State state);
    void fail(const QString &message);
    // Sends work to the output's thread; it answers when done.
    void request(std::function<void()> work);
    void answered();
    void noAnswer();
    void measured(std::int64_t played, qint64 atNs);
    // Hands the source to the output's thread and starts it.
    void start(std::unique_ptr<MorseSource> source);

    // The output is fed from a thread of its own, so that a busy window
    // (a file dialog reading a folder, a sound file being written) never
    // starves it.
    QThread *m_thread;
    PlaybackWorker *m_worker;
    QTimer m_answerTimer;
    int m_unanswered = 0;
    bool m_unresponsive = false;
    State m_state = State::Stopped;
    int m_bufferMs;
    // Counts the starts; what the worker says about an earlier one is stale.
    unsigned m_generation = 0;
    std::int64_t m_played = 0;
    std::int64_t m_total = 0;
    // The output's last positions past the first sample, and when each was
    // read; before the first, when it starts is not known.
    struct Reading
    {
        std::int64_t Sample;
        std::chrono::steady_clock::time_point At;
    };
    static constexpr std::size_t kReadings = 4;
    std::deque<Reading> m_readings;
    int m_rate = 0;
    // The band playing: what a text keyed into it is rendered with.
    struct Band
    {
        keyquill::BandSettings Settings;
        double TonePercent;
    };
    std::optional<Band> m_band;
    unsigned m_keyRequests = 0;
};
