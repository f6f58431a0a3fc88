#pragma once

#include <string>

namespace vendrel::automation {

// Where a pass stands, for a progress display: which account of how many, which step, and what
// that step has done so far. Texts are UTF-8.
struct PassProgress {
    int accountNumber = 0; // from 1, in the order of the pass
    int accountCount = 0;  // accounts in the data file when the pass began
    std::string account;
    std::string step; // "登录", or the chore: "上架", "评价", "推荐"
    int count = -1;   // what the chore has done so far; -1 for a step that counts nothing

    // "shop1 (1/3) 上架 9 件", "shop1 (1/3) 登录".
    std::string text() const;
};

} // namespace vendrel::automation
