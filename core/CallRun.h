// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The callsign run: fifty calls, one at a time, each typed and entered by
// the learner. The speed follows the answers, a step up for a right call and
// a step down for a wrong one, and the score rewards speed and length. The
// run keeps no sound and no window: the caller sends Current() at Wpm(),
// says when its sound started and ended (from the sample played), and
// passes on what was typed.
#pragma once

#include "core/PracticeTime.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace keyquill {

inline constexpr int kRunCalls = 50;
inline constexpr int kRunWpmStep = 2;
// The most one call adds to the run's time: a call waits for its answer as
// long as it takes, but a learner who went away is not practising.
inline constexpr std::chrono::seconds kRunCallMostTime{60};

using RunTime = std::chrono::steady_clock::time_point;
using RunDuration = std::chrono::steady_clock::duration;
// Where the run reads the time; a test hands it a clock of its own.
using RunClock = std::function<RunTime()>;

// The speed for the next call: kRunWpmStep WPM up after a right call, down
// after a wrong one, within the renderer's kMinWpm..kMaxWpm.
int NextRunWpm(int wpm, bool right);

// A call's points: its speed in WPM times its length in characters (the
// slash of /P counts, it is sent), halved and rounded down when the call was
// replayed; a wrong call scores nothing. K1ABC right at 30 WPM: 150 points,
// 75 after a replay.
int CallPoints(int wpm, std::string_view call, bool right, bool replayed);

// Whether the typed text is the call: the same characters by Morse code,
// so case and keyboard layout do not matter (a Cyrillic С for S); spaces
// around it are ignored.
bool IsSameCall(std::string_view typed, std::string_view call);

struct RunAnswer {
    int Number = 0;  // the call's place in the run, from 1
    std::string Call;
    std::string Typed;  // as entered, spaces around it removed
    bool Right = false;
    bool Replayed = false;
    int Wpm = 0;  // the speed the call was sent at
    int Points = 0;
    // From the start of the call's (last) sound to the Enter key, and from
    // its end; zero when that was not reported, or the key came first.
    RunDuration SinceStart{};
    RunDuration Reaction{};
};

struct RunMiss {
    std::string Call;   // the right answer
    std::string Typed;  // what was entered
};

struct RunResult {
    int Score = 0;
    int BestWpm = 0;  // the highest speed a call was copied right at; 0 when none was
    int Right = 0;
    int Calls = 0;  // calls answered
    std::vector<RunAnswer> Answers;
    std::vector<RunMiss> Missed;  // in the run's order
    // From the first call's sound to the last answer, each call counted up
    // to kRunCallMostTime: the time the learner spent listening and copying.
    RunDuration Time{};
};

// One run among the learner's best scores. Keeping them is the caller's
// business; When is whatever time stamp it keeps (seconds since 1970 UTC).
struct RunRecord {
    int Score = 0;
    int BestWpm = 0;
    int Right = 0;
    int Calls = 0;
    std::int64_t When = 0;
    std::int64_t TimeMs = 0;  // RunResult::Time; 0 in runs kept before it was

    bool operator==(const RunRecord&) const = default;
};

inline constexpr std::size_t kBestRuns = 10;

RunRecord RecordOf(const RunResult& result, std::int64_t when);

// The best list with a run put in: the higher score first; on equal scores
// the higher best speed, then the earlier run. At most keep runs. Place is
// the run's place from 1, or 0 when it did not make the list.
struct BestRuns {
    std::vector<RunRecord> Runs;
    int Place = 0;
};
BestRuns WithRun(std::vector<RunRecord> best, const RunRecord& run, std::size_t keep = kBestRuns);

class CallRun {
public:
    // calls: Windows-1251, in the order they are sent (DrawCalls gives
    // kRunCalls of them). startWpm is clamped to kMinWpm..kMaxWpm. Throws
    // std::invalid_argument when there is no call.
    explicit CallRun(std::vector<std::string> calls, int startWpm,
                     RunClock clock = std::chrono::steady_clock::now);

    bool Finished() const { return next_ >= calls_.size(); }
    int Count() const { return static_cast<int>(calls_.size()); }
    // The current call's place from 1; Count() + 1 once finished.
    int Number() const { return static_cast<int>(next_) + 1; }
    // The call to send now. Throws std::logic_error once finished.
    const std::string& Current() const;
    // The speed to send it at.
    int Wpm() const { return wpm_; }

    // The current call may be heard once more, for half its points. False,
    // and nothing changes, when it was already replayed or the run is over.
    bool Replay();
    bool Replayed() const { return replayed_; }

    // The current call's sound began and ended, as the sample played says;
    // the answer is timed from the last sound reported.
    void SoundStarted();
    void SoundEnded();

    // The learner entered typed for the current call: it is scored, the
    // speed steps, and the next call becomes current. Throws
    // std::logic_error once finished.
    RunAnswer Answer(std::string_view typed);

    int Score() const { return score_; }
    // So far, and complete once Finished().
    RunResult Result() const;

private:
    std::vector<std::string> calls_;
    RunClock clock_;
    std::size_t next_ = 0;
    int wpm_;
    bool replayed_ = false;
    bool soundStarted_ = false;
    bool soundEnded_ = false;
    RunTime soundStart_{};
    RunTime soundEnd_{};
    int score_ = 0;
    std::vector<RunAnswer> answers_;
    PracticeTime time_{kRunCallMostTime};
};

}  // namespace keyquill
