// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The sound of a text as a device that Qt's audio output pulls from: each
// read renders the next block, so the whole sound never sits in memory and
// playback starts at once however long the text is. It pauses by itself,
// giving silence, so that the output never has to drop what it holds.
// Or, made from a band that goes on, the band without end, with texts
// keyed into it as it plays.
#pragma once

#include "core/BandConditions.h"
#include "core/LiveBand.h"
#include "core/Morse.h"

#include <QIODevice>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class MorseSource : public QIODevice
{
    Q_OBJECT

public:
    // Throws what the renderer throws: std::invalid_argument for settings
    // out of range, keyquill::MorseCharError for a byte without a code in
    // the table of signs.
    // band: the conditions it is heard through, drawn from seed; none by
    // default, and then the sound is the clean one, sample for sample.
    MorseSource(std::string_view cp1251Text, const keyquill::MorseSettings &settings,
                keyquill::MorseSigns signs = keyquill::MorseSigns::Basic, QObject *parent = nullptr,
                const keyquill::BandSettings &band = {}, std::uint64_t seed = 0);

    // The band alone, going on until the output is stopped.
    explicit MorseSource(std::unique_ptr<keyquill::LiveBand> band, QObject *parent = nullptr);

    // The text's renderer: a source of a text only.
    const keyquill::BandRenderer &Renderer() const { return *m_renderer; }
    bool Live() const { return m_live != nullptr; }
    int SampleRate() const;
    // A band's has no end: the largest number there is.
    std::int64_t TotalSamples() const;
    // The samples read so far, silence included.
    std::int64_t StreamPosition() const { return m_streamPosition; }
    // The sample of the sound the next read starts with. It runs past the
    // end: after the last sample the device goes on with silence, so that
    // the output never starves and drops what it still holds.
    std::int64_t Position() const { return m_position; }

    // While paused, reads give silence and the sound stays where it is;
    // after it, the sound goes on from that very sample.
    void SetPaused(bool paused);
    bool Paused() const { return m_segments.back().Paused; }

    // A band's only: keys the renderer's sound in from the next sample read
    // on, and returns that sample; what was keyed fades out from there.
    std::int64_t Key(keyquill::BandRenderer renderer);
    void Unkey();

    // The sample of the sound that sample streamSample of the stream carried:
    // the one where the sound stood if that was silence of a pause.
    std::int64_t SoundPosition(std::int64_t streamSample) const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    // From StreamStart on, the stream carries the sound from SoundStart on,
    // or silence.
    struct Segment
    {
        std::int64_t StreamStart;
        std::int64_t SoundStart;
        bool Paused;
    };

    std::optional<keyquill::BandRenderer> m_renderer;
    std::unique_ptr<keyquill::LiveBand> m_live;
    std::int64_t m_position = 0;
    std::int64_t m_streamPosition = 0;
    std::vector<Segment> m_segments{{0, 0, false}};
    std::vector<std::int16_t> m_block;
};
