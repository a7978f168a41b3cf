// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/MorseSource.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

namespace {

// Samples rendered per step; a read of any size is served in such steps.
constexpr std::size_t kBlockSamples = 4096;

}  // namespace

MorseSource::MorseSource(std::string_view cp1251Text, const keyquill::MorseSettings &settings,
                         keyquill::MorseSigns signs, QObject *parent, const keyquill::BandSettings &band,
                         std::uint64_t seed)
    : QIODevice(parent), m_renderer(std::in_place, cp1251Text, settings, band, seed, signs), m_block(kBlockSamples)
{
}

MorseSource::MorseSource(std::unique_ptr<keyquill::LiveBand> band, QObject *parent)
    : QIODevice(parent), m_live(std::move(band)), m_block(kBlockSamples)
{
}

int MorseSource::SampleRate() const
{
    return m_live ? m_live->SampleRate() : m_renderer->SampleRate();
}

std::int64_t MorseSource::TotalSamples() const
{
    return m_live ? std::numeric_limits<std::int64_t>::max() : m_renderer->TotalSamples();
}

std::int64_t MorseSource::Key(keyquill::BandRenderer renderer)
{
    m_live->Key(m_position, std::move(renderer));
    return m_position;
}

void MorseSource::Unkey()
{
    m_live->Unkey(m_position);
}

qint64 MorseSource::bytesAvailable() const
{
    // Never runs dry: silence follows the end.
    return QIODevice::bytesAvailable() + static_cast<qint64>(kBlockSamples * sizeof(std::int16_t));
}

qint64 MorseSource::readData(char *data, qint64 maxSize)
{
    // Whole samples only: the output asks in frames, and half a sample
    // would shift every later one by a byte.
    const auto samples = static_cast<std::size_t>(maxSize) / sizeof(std::int16_t);
    std::size_t done = 0;
    if (Paused()) {
        std::memset(data, 0, samples * sizeof(std::int16_t));
        done = samples;
    }
    while (done < samples) {
        const std::size_t n = std::min(kBlockSamples, samples - done);
        const std::span<std::int16_t> block(m_block.data(), n);
        // Positions past the end come back as zeros.
        if (m_live)
            m_live->Render(m_position, block);
        else
            m_renderer->Render(m_position, block);
        std::memcpy(data + done * sizeof(std::int16_t), block.data(), n * sizeof(std::int16_t));
        m_position += static_cast<std::int64_t>(n);
        done += n;
    }
    m_streamPosition += static_cast<std::int64_t>(samples);
    return static_cast<qint64>(done * sizeof(std::int16_t));
}

void MorseSource::SetPaused(bool paused)
{
    if (paused == Paused())
        return;
    if (m_segments.back().StreamStart == m_streamPosition)
        m_segments.pop_back();  // nothing was read in that state
    if (m_segments.empty() || m_segments.back().Paused != paused)
        m_segments.push_back({m_streamPosition, m_position, paused});
}

std::int64_t MorseSource::SoundPosition(std::int64_t streamSample) const
{
    const auto after = std::upper_bound(
        m_segments.begin(), m_segments.end(), streamSample,
        [](std::int64_t sample, const Segment &segment) { return sample < segment.StreamStart; });
    if (after == m_segments.begin())
        return 0;
    const Segment &segment = *std::prev(after);
    return segment.Paused ? segment.SoundStart
                          : segment.SoundStart + (streamSample - segment.StreamStart);
}

qint64 MorseSource::writeData(const char *, qint64)
{
    return -1;
}
