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
            entries_.push_back(Entry{c, 0, 0, kDrillStartWeight, {}, 0});
    }
    if (entries_.empty()) throw std::invalid_argument("the drill has no characters");
    // As if drawn one after another just before the first draw: the last
    // draws are -n..-1, each a different one, which is what keeps two
    // characters from falling due at once.
    const auto n = static_cast<std::int64_t>(entries_.size());
    for (std::int64_t i = 0; i < n; ++i) entries_[static_cast<std::size_t>(i)].LastDrawn = i - n;
}

std::vector<double> Drill::Chances() const {
    const double n = static_cast<double>(entries_.size());
    const double low = kDrillMinShare / n;
    const double high = std::min(1.0, kDrillMaxShare / n);
    // Each chance is scale * square held within low..high. Their sum grows
    // with the scale, in a straight line between the scales where one of
    // them reaches a bound: from n * low <= 1 at scale 0 to n * high >= 1
    // once all are at the top. The scale where it is 1 lies on one of those
    // lines.
    const auto sum = [&](double scale) {
        double total = 0;
        for (const Entry& e : entries_) total += std::clamp(scale * e.Weight * e.Weight, low, high);
        return total;
    };
    std::vector<double> bends{0.0};
    for (const Entry& e : entries_) {
        bends.push_back(low / (e.Weight * e.Weight));
        bends.push_back(high / (e.Weight * e.Weight));
    }
    std::sort(bends.begin(), bends.end());
    double scale = bends.back();
    double before = bends.front();
    double sumBefore = sum(before);
    for (double bend : bends) {
        const double sumHere = sum(bend);
        if (sumHere >= 1) {
            scale = sumHere > sumBefore ? before + (1 - sumBefore) * (bend - before) / (sumHere - sumBefore) : bend;
            break;
        }
        before = bend;
        sumBefore = sumHere;
    }
    std::vector<double> chances;
    chances.reserve(entries_.size());
    double total = 0;
    for (const Entry& e : entries_) {
        chances.push_back(std::clamp(scale * e.Weight * e.Weight, low, high));
        total += chances.back();
    }
    // What rounding leaves.
    for (double& c : chances) c /= total;
    return chances;
}

char Drill::Next() {
    // The longest waiting, if its wait has come to the span; by the
    // distinct last draws, no other can be due as well.
    std::size_t pick = 0;
    for (std::size_t i = 1; i < entries_.size(); ++i)
        if (entries_[i].LastDrawn < entries_[pick].LastDrawn) pick = i;
    if (draws_ - entries_[pick].LastDrawn < static_cast<std::int64_t>(DueAfter())) {
        const std::vector<double> chances = Chances();
        // A point in [0, 1) from the top 31 bits of the seeded source.
        constexpr std::uint32_t kSteps = 1u << 31;
        double point = static_cast<double>(random_.Draw(kSteps)) / kSteps;
        // The last entry also takes whatever rounding leaves at the very top.
        pick = entries_.size() - 1;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (point < chances[i]) {
                pick = i;
                break;
            }
            point -= chances[i];
        }
    }
    entries_[pick].LastDrawn = draws_++;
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
