#include "store/WriteFailure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace {

std::string systemText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The system's and the database engine's texts for a full, read-only or closed home: each is told
// in Chinese with what to do next, the text itself kept in the brackets after it. Any other text is
// left as it is, for whoever shows it to say what it was.
TEST(WriteFailure, FullOrReadOnlyHomeIsToldWithTheNextStep) {
    struct Case {
        std::string technical;
        std::string told; // how the explanation begins; empty: the text comes back unchanged
    };
    const Case cases[] = {
        {"cannot write capture /home/x/Log/Login.htm: " + systemText(ENOSPC),
         "磁盘已满，写不进去：请在数据文件夹所在的磁盘上腾出空间"},
        {"database or disk is full", "磁盘已满，写不进去"},
        {"cannot write capture Log/a.htm: " + systemText(EDQUOT), "磁盘已满，写不进去"},
        {"cannot write capture Log/a.htm: " + systemText(EROFS),
         "数据文件夹所在的磁盘是只读的，写不进去：请让这个磁盘可写，或用 --home 指定"},
        {"attempt to write a readonly database", "数据文件夹所在的磁盘是只读的"},
        {"cannot write capture Log/a.htm: " + systemText(EACCES), "没有在数据文件夹中写入的权限"},
        {"disk I/O error", "读写磁盘时出错：请检查这个磁盘"},
        {"no such table: ExcLog", ""},
        {"cannot write capture Log/a.htm", ""},
    };
    for (const Case& c : cases) {
        const std::string text = vendrel::store::explainWriteFailure(c.technical);
        if (c.told.empty()) {
            EXPECT_EQ(text, c.technical);
            continue;
        }
        EXPECT_EQ(text.rfind(c.told, 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - c.technical.size() - std::string("）").size()),
                  c.technical + "）")
            << text;
    }
}

} // namespace
