// Character references and the HTML-to-text conversion of feed fields.
#include <dovra_reader/rss.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace dovra_reader::rss {
namespace {

struct TextCase {
  std::string_view input;
  std::string_view expected;
};

TEST(DecodeEntities, ReplacesKnownReferencesAndKeepsTheRest) {
  const TextCase cases[] = {
      {"", ""},
      {"Tom & Jerry", "Tom & Jerry"},
      {"&lt;&gt;&amp;&quot;&apos;&#39;", "<>&\"''"},
      {"x&nbsp;y", "x y"},  // a plain space, not U+00A0
      {"&mdash;&ndash;&hellip;", "\u2014\u2013\u2026"},
      {"&#65;&#x42;&#X43;&#+68;&#x+45;", "ABCDE"},
      {"&#x4a;&#x4A;", "JJ"},
      {"&#20320;&#x597D;", "\u4F60\u597D"},
      {"&#x1F600;", "\U0001F600"},
      {"&#x0000000041;", "A"},  // a 12-byte name is still read
      // Not Unicode scalar values: the reference disappears.
      {"a&#xD800;b&#xDFFF;c", "abc"},
      {"&#x110000;&#4294967295;", ""},
      // Unknown references stay as written.
      {"&#99999999999;", "&#99999999999;"},
      {"&#4294967296;", "&#4294967296;"},
      {"&#x00000000041;", "&#x00000000041;"},
      {"&bogus;", "&bogus;"},
      {"&AMP;", "&AMP;"},
      {"&#;&#x;&#+;&#-5;&#12a;&#x1g;&;", "&#;&#x;&#+;&#-5;&#12a;&#x1g;&;"},
      {"&&amp;", "&&amp;"},
      {"&verylongentityname;", "&verylongentityname;"},
      {"&verylongentityname;&amp;", "&verylongentityname;&"},
      {"a &amp", "a &amp"},
      {"trailing &", "trailing &"},
      // One pass: a decoded "&" starts nothing.
      {"&amp;lt;", "&lt;"},
      {"\xff&amp;\xfe", "\xff&\xfe"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decode_entities(c.input), c.expected);
  }
}

TEST(HtmlToText, GivesPlainTextWithLineBreaksAndCollapsedWhitespace) {
  const TextCase cases[] = {
      {"", ""},
      {"   ", ""},
      {"<p>Hello <b>world</b></p><p>Second</p>", "Hello world\nSecond"},
      {"a<br>b", "a\nb"},
      {"a<br/>b", "a\nb"},
      {"a<br />b", "a\nb"},
      {"a<BR>b", "ab"},  // line-break tags are matched in lower case only
      {"<div>x</div>\n\n\n<div>y</div>", "x\ny"},
      {"<li>one</li><li>two</li>", "one\ntwo"},
      {"<h1>T</h1><h2>U</h2><h3>V</h3><blockquote>q</blockquote><table><tr><td>c</td></tr></table>end",
       "T\nU\nV\nq\nc\nend"},
      {"<p>Opening tags</p>break <div>nothing", "Opening tags\nbreak nothing"},
      {"x <script type='t'>var a = 1 < 2;</script> y", "x y"},
      {"<STYLE>p{}</style>z", "z"},
      {"<noscript><img src=x></noscript>shown", "shown"},
      {"<script>a</script>mid<SCRIPT>b</Script>end", "mid end"},
      {"<scripts>a</script>b", "b"},
      {"<script>never closed", "never closed"},
      {"1 &lt; 2 &amp;&amp; 3 &gt; 2", "1 < 2 && 3 > 2"},
      {"&lt;i&gt;", "<i>"},
      {"tab\there\r\nnext", "tab here\nnext"},
      {"x&nbsp;&nbsp;y", "x y"},
      {"  lead and trail  ", "lead and trail"},
      {"line  \n  next", "line\nnext"},
      {"a&#10;&#10;b", "a\nb"},
      {"a\u3000\u00A0b\u2028c\u0085d", "a b c d"},
      // Characters that share lead bytes with whitespace are text.
      {"\u8BBA\u575B\u3002\u201C\u5F15\u201D \u00A9 \u2030\u3001x", "\u8BBA\u575B\u3002\u201C\u5F15\u201D \u00A9 \u2030\u3001x"},
      {"<p>see <a href=\"/t/1?a=1&amp;b=2\">the link</a></p>", "see the link"},
      {"<!-- note -->text<![CDATA[x]]>", "text"},
      {"a <i>unclosed", "a unclosed"},
      {"a<b", "a"},  // a tag that never ends takes the rest with it
      {"a</p", "a"},
      {"a</p b", "a\nb"},
      {"<p>p</p ><div>d</div\n>", "p\nd"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(html_to_text(c.input), c.expected);
  }
}

// Faults of a plain marker replacement followed by tag stripping: a marker
// that is only the start of a longer tag name left the rest of the name in the
// text, attributes of a line-break tag stayed as text, and a "<" or ">" that is
// text in HTML swallowed the rest of the field or vanished.
TEST(HtmlToText, KeepsMarkupOutOfTheTextAndTextOutOfTheMarkup) {
  const TextCase cases[] = {
      {"<pre><code>x = 1</code></pre>\n<p>after</p>", "x = 1\nafter"},
      {"<ul><li>a</li></ul><link rel=x></link><track></track>b", "a\nb"},
      {"a<br class=x>b", "a\nb"},
      {"a<br clear=\"all\"/>b", "a\nb"},
      {"a < b", "a < b"},
      {"a > b", "a > b"},
      {"x<3 and 2>1", "x<3 and 2>1"},
      {"<![CDATA[ignored]]> 5 < 6", "5 < 6"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(html_to_text(c.input), c.expected);
  }
}

}  // namespace
}  // namespace dovra_reader::rss
