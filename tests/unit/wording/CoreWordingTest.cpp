// The texts the core adds (automation, market, store, cli), read from their sources: Chinese sentences
// take full-width punctuation, and each thing has one word. The texts shop owners know from earlier
// releases of Vendrel keep their own spelling, ASCII punctuation included; they are the table
// of exceptions below. The window's texts have their own check (tests/gui/WordingTest).
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Text {
    std::string where; // file:line
    std::string text;  // the literal as written, escapes kept
};

// The texts kept byte for byte, each a whole literal of the sources as the pass composes it.
const std::vector<std::string_view> kKeptTexts = {
    " 的设置.",
    " 的上架设置.",
    " 的评价设置.",
    " 的推荐设置.",
    " 正在登录...",
    "登录失败！请检查您的用户名、密码或网络: ",
    " 正在检查需要上架的宝贝...",
    " 正在检查需要评价的交易...",
    " 正在检查需要推荐的宝贝...",
    " 本次上架 ",
    " 件,推荐 ",
    " 件,评价 ",
    " 件.",
    " 检查完毕.",
    " 自动评价，正在翻页...",
    "件: ",
    ", 发布时间: ",
    " 没有可推荐的宝贝或没有可用的推荐位.",
    " 没有可用的推荐位或宝贝.",
    " 正在核对推荐...",
    " 再次确认推荐...",
    " 核对推荐完毕.",
    " 个宝贝:",
    " 个宝贝.",
    " 件宝贝.",
    "正在检查宝贝列表: ",
    "该用户已经存在!",
    " 程序运行中...",
    "  程序已停止运行.",
};

// Texts the program reads from what earlier versions wrote and never writes or shows itself.
const std::vector<std::string_view> kReadOnlyTexts = {
    "；失败: ", // the execution-log remark's failure mark before it took full-width punctuation
};

// A word and the other words that must not name the same thing beside it.
struct OneWord {
    std::string_view word;
    std::vector<std::string_view> others;
};
const OneWord kOneWords[] = {
    {"账号", {"账户", "帐号", "帐户"}},
    // Counted items are 件, as the summary of a pass counts them.
    {"件", {"笔"}},
    {"数据文件夹", {"程序文件夹", "主目录", "目录"}},
    {"件数", {"数量"}},
};

// The code points of a UTF-8 text; a byte that starts no character stands for itself.
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = vendrel::base::utf8SequenceLength(byte);
        if (length == 1 || i + length > text.size()) {
            out.push_back(byte);
            ++i;
            continue;
        }
        char32_t c = byte & (0xff >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        out.push_back(c);
        i += length;
    }
    return out;
}

bool isChinese(char32_t c) {
    return c >= 0x4e00 && c <= 0x9fff;
}

bool isFullWidthSign(char32_t c) {
    return (c >= 0x3000 && c <= 0x303f) || (c >= 0xff01 && c <= 0xff5e);
}

bool hasChinese(std::string_view text) {
    const std::vector<char32_t> points = codePoints(text);
    return std::any_of(points.begin(), points.end(), isChinese);
}

// ASCII . , ! : ; ? after a Chinese character or full-width sign, a blank between counting too.
bool asciiPunctuationAfterChinese(std::string_view text) {
    const std::vector<char32_t> points = codePoints(text);
    const std::u32string_view ascii = U".,!:;?";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!isChinese(points[i]) && !isFullWidthSign(points[i]))
            continue;
        std::size_t next = i + 1;
        if (next < points.size() && points[next] == U' ')
            ++next;
        if (next < points.size() && ascii.find(points[next]) != std::u32string_view::npos)
            return true;
    }
    return false;
}

// The string literals of a C++ source with Chinese in them; comments and character literals are
// passed over, so that a comment quoting a text is not taken for one.
std::vector<Text> chineseLiterals(std::string_view source, const std::string& file) {
    std::vector<Text> texts;
    int line = 1;
    std::size_t i = 0;
    const auto take = [&](std::size_t from, std::size_t to, int at) {
        const std::string_view text = source.substr(from, to - from);
        if (hasChinese(text))
            texts.push_back({file + ":" + std::to_string(at), std::string(text)});
    };
    while (i < source.size()) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (source.compare(i, 2, "//") == 0) {
            i = std::min(source.find('\n', i), source.size());
        } else if (source.compare(i, 2, "/*") == 0) {
            const std::size_t end = std::min(source.find("*/", i + 2), source.size());
            line += static_cast<int>(std::count(source.begin() + static_cast<std::ptrdiff_t>(i),
                                                source.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
            i = end + 2;
        } else if (c == 'R' && source.compare(i + 1, 1, "\"") == 0) {
            const std::size_t open = source.find('(', i + 2);
            const std::string close = ")" + std::string(source.substr(i + 2, open - i - 2)) + "\"";
            const std::size_t end = std::min(source.find(close, open), source.size());
            take(open + 1, end, line);
            line += static_cast<int>(std::count(source.begin() + static_cast<std::ptrdiff_t>(i),
                                                source.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
            i = end + close.size();
        } else if (c == '"' || c == '\'') {
            std::size_t end = i + 1;
            while (end < source.size() && source[end] != c && source[end] != '\n')
                end += source[end] == '\\' ? 2 : 1;
            if (c == '"')
                take(i + 1, std::min(end, source.size()), line);
            i = end + 1;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            // A whole identifier or number, so that the R of "fooR" or a digit separator (1'000) starts
            // nothing.
            while (i < source.size() &&
                   (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_' ||
                    (source[i] == '\'' && i + 1 < source.size() &&
                     std::isxdigit(static_cast<unsigned char>(source[i + 1])))))
                ++i;
            if (i < source.size() && source[i] == '"' && source[i - 1] == 'R')
                --i; // R"(...)": the raw string begins at the R
            else if (i < source.size() && source[i] == '"')
                continue; // u8"..." and the like: the literal itself follows
        } else {
            ++i;
        }
    }
    return texts;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<Text> coreTexts() {
    const fs::path root = VENDREL_SOURCE_DIR;
    std::vector<fs::path> files;
    for (const char* dir : {"automation", "market", "store", "cli"})
        for (const auto& entry : fs::directory_iterator(root / dir))
            if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Text> texts;
    for (const fs::path& file : files) {
        const std::vector<Text> found =
            chineseLiterals(readFile(file), fs::relative(file, root).generic_string());
        texts.insert(texts.end(), found.begin(), found.end());
    }
    return texts;
}

bool kept(const std::string& text) {
    return std::find(kKeptTexts.begin(), kKeptTexts.end(), text) != kKeptTexts.end() ||
           std::find(kReadOnlyTexts.begin(), kReadOnlyTexts.end(), text) != kReadOnlyTexts.end();
}

std::vector<std::string> punctuationFaults(const std::vector<Text>& texts) {
    std::vector<std::string> found;
    for (const Text& t : texts)
        if (!kept(t.text) && asciiPunctuationAfterChinese(t.text))
            found.push_back(t.where + ": " + t.text);
    return found;
}

std::vector<std::string> wordFaults(const std::vector<Text>& texts) {
    std::vector<std::string> found;
    for (const Text& t : texts) {
        if (kept(t.text))
            continue;
        for (const OneWord& one : kOneWords)
            for (const std::string_view other : one.others)
                if (t.text.find(other) != std::string::npos)
                    found.push_back(t.where + ": " + t.text + " (" + std::string(other) + " → " +
                                    std::string(one.word) + ")");
    }
    return found;
}

std::string lines(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts)
        out += text + "\n";
    return out;
}

// The reading itself: literals are found, comments and character literals are not texts, and the
// checks catch what they are for.
TEST(CoreWording, ReadsTheLiteralsAndNotTheComments) {
    const std::string source = "// \"注释里的文字.\"\n"
                               "const char c = '\"';\n"
                               "/* \"也是注释.\" */ auto a = \"已删除 3 条记录.\";\n"
                               "auto b = std::string(\"读取失败：\") + \"重试\" + R\"(原样, 文字)\";\n"
                               "auto d = \"账户 共 2 笔\"; auto e = \"数据在主目录中\";\n";
    const std::vector<Text> texts = chineseLiterals(source, "x.cpp");
    std::vector<std::string> read;
    read.reserve(texts.size());
    for (const Text& t : texts)
        read.push_back(t.where + " " + t.text);
    EXPECT_EQ(read, (std::vector<std::string>{"x.cpp:3 已删除 3 条记录.", "x.cpp:4 读取失败：",
                                              "x.cpp:4 重试", "x.cpp:4 原样, 文字", "x.cpp:5 账户 共 2 笔",
                                              "x.cpp:5 数据在主目录中"}));
    EXPECT_EQ(punctuationFaults(texts),
              (std::vector<std::string>{"x.cpp:3: 已删除 3 条记录.", "x.cpp:4: 原样, 文字"}));
    // 账户 and 笔 in one text; 主目录, which is also a 目录, in the other.
    EXPECT_EQ(wordFaults(texts).size(), 4u) << lines(wordFaults(texts));
}

TEST(CoreWording, FindsTheCoreTexts) {
    const std::vector<Text> texts = coreTexts();
    std::vector<std::string> all;
    all.reserve(texts.size());
    for (const Text& t : texts)
        all.push_back(t.text);
    for (const char* known : {"登录失败！请检查您的用户名、密码或网络: ", "该用户已经存在!",
                              " 操作明细未能写入：", " 自动评价，正在翻页..."})
        EXPECT_NE(std::find(all.begin(), all.end(), known), all.end()) << known;
    EXPECT_GT(texts.size(), 300u);
    // Every kept text is still in use: one that is no longer would hide a new text of the same spelling.
    for (const std::string_view keptText : kKeptTexts)
        EXPECT_NE(std::find(all.begin(), all.end(), keptText), all.end()) << keptText;
}

TEST(CoreWording, FullWidthPunctuationInChinese) {
    const std::vector<std::string> found = punctuationFaults(coreTexts());
    EXPECT_TRUE(found.empty()) << lines(found);
}

TEST(CoreWording, OneWordForEachThing) {
    const std::vector<std::string> found = wordFaults(coreTexts());
    EXPECT_TRUE(found.empty()) << lines(found);
}

} // namespace
