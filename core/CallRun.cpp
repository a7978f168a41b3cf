// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CallRun.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/Cp1251.h"
#include "core/Morse.h"
#include "core/PracticeText.h"

namespace keyquill {

// A step that would pass a limit stops at the limit, so a right call at kMaxWpm leaves the speed
// unchanged.
int NextRunWpm(int wpm, bool right) {
    return std::clamp(wpm + (right ? kRunWpmStep : -kRunWpmStep), kMinWpm, kMaxWpm);
}

int CallPoints(int wpm, std::string_view call, bool right, bool replayed) {
    if (!right) return 0;
    // Integer division does the rounding: K1ABC/P has 7 characters, so at 25 WPM it earns 175
    // points, or 87 after a replay.
    const int points = wpm * static_cast<int>(call.size());
    return replayed ? points / 2 : points;
}

bool IsSameCall(std::string_view typed, std::string_view call) {
    const auto words = TextWords(typed);
    // Empty input and a call split in two, such as "K1 ABC", fail here. The equal lengths let the
    // loop index both strings with one i.
    if (words.size() != 1 || words.front().size() != call.size()) return false;
    const std::string a = UpperCaseAnsi(words.front());
    const std::string b = UpperCaseAnsi(call);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        const std::string_view code = MorseCode(static_cast<unsigned char>(a[i]));
        // A character without a Morse code matches only itself; without the empty check, two
        // different uncoded characters would pass as equal.
        if (code.empty() || code != MorseCode(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

RunRecord RecordOf(const RunResult& result, std::int64_t when) {
    // The values are matched to RunRecord's fields by position, so reordering the fields there
    // means reordering them here.
    return {result.Score, result.BestWpm, result.Right, result.Calls, when,
            std::chrono::duration_cast<std::chrono::milliseconds>(result.Time).count()};
}

BestRuns WithRun(std::vector<RunRecord> best, const RunRecord& run, std::size_t keep) {
    const auto before = [](const RunRecord& a, const RunRecord& b) {
        if (a.Score != b.Score) return a.Score > b.Score;
        if (a.BestWpm != b.BestWpm) return a.BestWpm > b.BestWpm;
        return a.When < b.When;
    };
    // upper_bound needs a sorted list, so the caller's list is put in order first, whatever order
    // it came in.
    std::stable_sort(best.begin(), best.end(), before);
    // After every run that ranks before it or alongside it: a tie keeps the
    // older run ahead.
    const auto at = std::upper_bound(best.begin(), best.end(), run, before);
    // The index is taken before the insert, which may move the vector's storage and leave the
    // iterator invalid.
    const auto place = static_cast<std::size_t>(at - best.begin());
    best.insert(at, run);
    if (best.size() > keep) best.resize(keep);
    // With keep at 10, index 9 becomes place 10, while a run at index 10 has just been cut off and
    // reports 0.
    return {std::move(best), place < keep ? static_cast<int>(place) + 1 : 0};
}

CallRun::CallRun(std::vector<std::string> calls, int startWpm, RunClock clock)
    : calls_(std::move(calls)), clock_(std::move(clock)), wpm_(std::clamp(startWpm, kMinWpm, kMaxWpm)) {
    // The member is tested, not the parameter, which has already been moved from.
    if (calls_.empty()) throw std::invalid_argument("the run has no calls");
}

const std::string& CallRun::Current() const {
    if (Finished()) throw std::logic_error("the run is over");
    return calls_[next_];
}

bool CallRun::Replay() {
    if (Finished() || replayed_) return false;
    replayed_ = true;
    // Until the replay is reported as started, an answer gets zero times instead of ones measured
    // from the first playing.
    soundStarted_ = soundEnded_ = false;
    return true;
}

void CallRun::SoundStarted() {
    soundStart_ = clock_();
    soundStarted_ = true;
    time_.Begin(soundStart_);
    // An end left from an earlier playing would otherwise give a Reaction measured from the wrong
    // sound.
    soundEnded_ = false;
}

void CallRun::SoundEnded() {
    soundEnd_ = clock_();
    soundEnded_ = true;
}

RunAnswer CallRun::Answer(std::string_view typed) {
    // Throws when the run is over, before any state has changed.
    const std::string& call = Current();
    RunAnswer answer;
    answer.Number = Number();
    answer.Call = call;
    const auto words = TextWords(typed);
    for (std::size_t i = 0; i < words.size(); ++i) answer.Typed += (i == 0 ? "" : " ") + std::string(words[i]);
    answer.Right = IsSameCall(typed, call);
    answer.Replayed = replayed_;
    answer.Wpm = wpm_;
    answer.Points = CallPoints(wpm_, call, answer.Right, replayed_);
    const RunTime now = clock_();
    time_.Step(now);
    if (soundStarted_) answer.SinceStart = std::max(RunDuration::zero(), now - soundStart_);
    if (soundEnded_) answer.Reaction = std::max(RunDuration::zero(), now - soundEnd_);

    // The answer above is filled from this call's speed, replay flag and sound marks. Only now may
    // they move on to the next call, or it would be scored at the wrong speed.
    score_ += answer.Points;
    wpm_ = NextRunWpm(wpm_, answer.Right);
    ++next_;
    replayed_ = false;
    soundStarted_ = soundEnded_ = false;
    answers_.push_back(answer);
    return answer;
}

RunResult CallRun::Result() const {
    RunResult result;
    result.Score = score_;
    result.Calls = static_cast<int>(answers_.size());
    result.Answers = answers_;
    result.Time = time_.Total();
    // The tallies are rebuilt from the answers on each request, so asking in the middle of a run
    // disturbs nothing.
    for (const RunAnswer& a : answers_) {
        if (a.Right) {
            ++result.Right;
            result.BestWpm = std::max(result.BestWpm, a.Wpm);
        } else {
            result.Missed.push_back({a.Call, a.Typed});
        }
    }
    return result;
}

}  // namespace keyquill
