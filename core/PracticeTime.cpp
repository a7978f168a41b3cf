// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/PracticeTime.h"

#include <algorithm>

namespace keyquill {

void PracticeTime::Begin(Time at) {
    if (begun_) return;
    begun_ = true;
    last_ = at;
}

void PracticeTime::Step(Time at) {
    if (!begun_) {
        Begin(at);
        return;
    }
    // A clock read back a little (a moment learned after it happened) adds nothing.
    total_ += std::clamp(at - last_, Duration::zero(), most_);
    last_ = std::max(last_, at);
}

long long PracticeTime::TotalMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(total_).count();
}

}  // namespace keyquill
