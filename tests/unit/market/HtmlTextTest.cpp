#include "market/HtmlText.h"
#include "market/Gbk.h"

#include <gtest/gtest.h>

using vendrel::market::decodeHtmlEntities;
using vendrel::market::pageText;
using vendrel::market::utf8ToGbk;

TEST(HtmlText, ReferencesAreDecodedAndAnythingElseStaysAsWritten) {
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"H&amp;M风格 T恤 &lt;新款&gt; &quot;爆款&quot;", "H&M风格 T恤 <新款> \"爆款\""},
        {"it&apos;s&nbsp;new", "it's\u00A0new"},
        {"&copy;&reg;&trade;&mdash;&hellip;&yen;&euro;&middot;&times;", "©®™—…¥€·×"},
        {"&eacute;&Eacute;&szlig;&thetasym;&Omega;&rarr;", "éÉßϑΩ→"},
        {"&#20013;&#x6587;&#X6587;&#38;", "中文文&"},
        // A character GBK lacks decodes like any other.
        {"&#x1F600; &#9731; &#x20AC;", "\U0001F600 ☃ €"},
        // One pass: an escaped reference stays a reference.
        {"&amp;lt; &amp;#38;", "&lt; &#38;"},
        // Unknown, unclosed, malformed or out-of-range references stay as written.
        {"&foo; &amp &AMP; &lt &;", "&foo; &amp &AMP; &lt &;"},
        {"&#; &#x; &#12a; &#xZZ; &#0; &#xD800; &#x110000; &#99999999999999999999;",
         "&#; &#x; &#12a; &#xZZ; &#0; &#xD800; &#x110000; &#99999999999999999999;"},
        {"a & b && c &", "a & b && c &"},
        {"&&amp;&", "&&&"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeHtmlEntities(c.in), c.out) << c.in;
}

TEST(HtmlText, PageTextConvertsGbkBeforeDecoding) {
    // U+1F600 has no GBK form: it can only survive when the bytes become UTF-8 before decoding. A
    // stray lead byte turns into U+FFFD without taking the "&" after it as its trail byte.
    EXPECT_EQ(pageText(utf8ToGbk("T恤 &lt;新款&gt; &#x1F600;")), "T恤 <新款> \U0001F600");
    EXPECT_EQ(pageText("\x81\x26"
                       "amp;"),
              "\xEF\xBF\xBD&");
}
