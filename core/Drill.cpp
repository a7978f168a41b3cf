// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Drill.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/Cp1251.h"
#include "core/Morse.h"

namespace keyquill {
namespace {

bool SameSign(char key, char sent) {
    const std::string upper = UpperCaseAnsi(std::string{key, sent});
    if (upper[0] == upper[1]) return true;
    const std::string_view keyCode = MorseCode(static_cast<unsigned char>(key));
    return !keyCode.empty() && keyCode == MorseCode(static_cast<unsigned char>(sent));
}

std::optional<DrillDuration> Median(std::vector<DrillDuration> values) {
    if (values.empty()) return std::nullopt;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 != 0) return *middle;
    const DrillDuration lower = *std::max_element(values.begin(), middle);
    return lower + (*middle - lower) / 2;
}

}  // namespace

Drill::Drill(std::string_view chars, const SeedSource& seedSource, DrillClock clock, DrillDuration goal)
    : random_(seedSource()), clock_(std::move(clock)), goal_(goal) {
    for (char c : chars) {
        if (std::none_of(entries_.begin(), entries_.end(), [c](const Entry& e) { return e.Char == c; }))
            entries_.push_back(Entry{c, 0, 0, kDrillStartWeight, {}});
    }
    if (entries_.empty()) throw std::invalid_argument("the drill has no characters");
}

char Drill::Next() {
    double total = 0;
    for (const Entry& e : entries_) total += e.Weight * e.Weight;
    // A point in [0, total) from the top 31 bits of the seeded source.
    constexpr std::uint32_t kSteps = 1u << 31;
    double point = static_cast<double>(random_.Draw(kSteps)) / kSteps * total;
    // The last entry also takes whatever rounding leaves at the very top.
    std::size_t pick = entries_.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const double square = entries_[i].Weight * entries_[i].Weight;
        if (point < square) {
            pick = i;
            break;
        }
        point -= square;
    }
    currentIndex_ = pick;
    current_ = entries_[pick].Char;
    soundEnd_.reset();
    return *current_;
}

void Drill::SoundEnded() {
    if (current_) soundEnd_ = clock_();
}

std::optional<DrillAnswer> Drill::Answer(char key) {
    if (!current_) return std::nullopt;
    const DrillTime pressed = clock_();
    Entry& entry = entries_[currentIndex_];
    DrillAnswer answer;
    answer.Sent = entry.Char;
    answer.Right = SameSign(key, entry.Char);
    if (soundEnd_) answer.Reaction = std::max(DrillDuration::zero(), pressed - *soundEnd_);
    Count(entry, answer);
    current_.reset();
    soundEnd_.reset();
    return answer;
}

void Drill::Restore(const DrillAnswer& answer) {
    for (Entry& e : entries_) {
        if (e.Char == answer.Sent) {
            DrillAnswer kept = answer;
            kept.Reaction = std::max(DrillDuration::zero(), kept.Reaction);
            Count(e, kept);
            return;
        }
    }
}

void Drill::Count(Entry& entry, const DrillAnswer& answer) {
    ++entry.Attempts;
    double factor = kDrillMissFactor;
    if (answer.Right) {
        ++entry.Right;
        entry.Reactions.push_back(answer.Reaction);
        factor = answer.Reaction <= goal_ ? kDrillQuickFactor : kDrillSlowFactor;
    }
    entry.Weight = std::clamp(entry.Weight * factor, kDrillMinWeight, kDrillMaxWeight);
}

std::vector<DrillFigures> Drill::Figures() const {
    std::vector<DrillFigures> figures;
    figures.reserve(entries_.size());
    for (const Entry& e : entries_)
        figures.push_back({e.Char, e.Attempts, e.Right, e.Weight, Median(e.Reactions)});
    return figures;
}

double Drill::Weight(char c) const {
    for (const Entry& e : entries_)
        if (e.Char == c) return e.Weight;
    return 0;
}

}  // namespace keyquill
