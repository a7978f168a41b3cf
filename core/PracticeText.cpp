#include "core/PracticeText.h"

namespace keyquill {

std::string PracticeText::FileBytes() const {
    std::string out;
    out.reserve(kTuningPrefix.size() + Groups.size() * 6 + kSignOff.size());
    if (Prefix) out += kTuningPrefix;
    for (const std::string& group : Groups) {
        out += group;
        out += ' ';
    }
    out += kSignOff;
    return out;
}

PracticeText PracticeText::WithPrefix(bool prefix) const {
    PracticeText copy = *this;
    copy.Prefix = prefix;
    return copy;
}

}  // namespace keyquill
