/*
 * Joins account, position and step into the progress line, and adds the count and 件 only when
 * count is not negative.
 */
#include "automation/PassProgress.h"

namespace vendrel::automation {

std::string PassProgress::text() const {
    std::string out =
        account + " (" + std::to_string(accountNumber) + "/" + std::to_string(accountCount) + ") " + step;
    if (count >= 0)
        out += " " + std::to_string(count) + " 件";
    return out;
}

} // namespace vendrel::automation
