// The escaping writer: hostile text never becomes markup or script.
#include "http/html.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/erros.hpp"

namespace ondaria {
namespace {

// The expected output gets one copy of this sequence for each byte the escapers reject: the null
// byte gives one, the overlong and the cut sequence give two each, and the surrogate gives three.
const std::string kFFFD = "\xEF\xBF\xBD";

TEST(EscapeHtml, Table) {
    struct Row {
        std::string entrada, esperado;
    } rows[] = {
        {"", ""},
        {"Sessão da Web encerrada.", "Sessão da Web encerrada."},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
        {"a && b", "a &amp;&amp; b"},
        {"&lt;", "&amp;lt;"},
        {std::string("a\0b", 3), "a" + kFFFD + "b"},
        {"\xC0\xBC", kFFFD + kFFFD},                     // overlong '<'
        {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},         // surrogate
        {"\xE2\x82", kFFFD + kFFFD},                     // cut sequence
        {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},  // four-byte character kept
    };
    // Both escapers are held to one table, so text and attribute values escape the same
    // characters, apostrophes and quotes included.
    for (const auto& r : rows) {
        EXPECT_EQ(escape_html(r.entrada), r.esperado) << r.entrada;
        EXPECT_EQ(escape_attr(r.entrada), r.esperado) << r.entrada;
    }
}

TEST(EscapeJsString, Table) {
    struct Row {
        std::string entrada, esperado;
    } rows[] = {
        {"it's \"x\"", "it\\'s \\\"x\\\""},
        {"</script><script>", "\\x3C/script\\x3E\\x3Cscript\\x3E"},
        {"a\\b", "a\\\\b"},
        {"l1\nl2\r\t", "l1\\nl2\\r\\t"},
        {"`${x}` & y", "\\x60${x}\\x60 \\x26 y"},
        {"\x01\x7F", "\\x01\\x7F"},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},
        {"Atenção", "Atenção"},
        {"\xFF", "\\uFFFD"},
    };
    for (const auto& r : rows) EXPECT_EQ(escape_js_string(r.entrada), r.esperado) << r.entrada;
}

// A valueless attribute is written bare, and closing img writes no end tag. raw inserts the other
// writer's fragment as it is, already escaped there. str closes whatever is still open, innermost
// first: p, then div.
TEST(HtmlWriter, EscapesTextAndValuesAndClosesWhatIsOpen) {
    HtmlWriter interno;
    interno.element("b", "<i>");
    const Html fragmento = interno.fragment();

    HtmlWriter w;
    w.doctype().open("div").attr("title", "\"><script>x</script>").attr("hidden");
    w.open("img").attr("src", "/img/a.png?x=1&y='2'").close();
    w.text("R$ 5 < 6 & 'ok'").raw(fragmento).open("p").text("aberto");
    EXPECT_EQ(w.str(),
              "<!DOCTYPE html>\n"
              "<div title=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\" hidden>"
              "<img src=\"/img/a.png?x=1&amp;y=&#39;2&#39;\">"
              "R$ 5 &lt; 6 &amp; &#39;ok&#39;<b>&lt;i&gt;</b><p>aberto</p></div>");
}

// Tag names that are empty, hold a space or angle bracket, or start with a digit are refused. So
// are attribute names beginning with on in any case or holding blanks, quotes or equals signs. So
// are an attribute after the tag's content has begun and a close with nothing open.
TEST(HtmlWriter, RefusesNamesThatCouldCarryMarkupOrScript) {
    for (const char* tag : {"", "scr ipt", "<a", "a>", "1a"})
        EXPECT_THROW(HtmlWriter().open(tag), InternalError) << tag;
    for (const char* nome : {"", "onclick", "ONLOAD", "a b", "x\"", "t=1"})
        EXPECT_THROW(HtmlWriter().open("a").attr(nome, "v"), InternalError) << nome;
    EXPECT_THROW(HtmlWriter().open("a").text("x").attr("href", "/"), InternalError);
    EXPECT_THROW(HtmlWriter().close(), InternalError);
}

}  // namespace
}  // namespace ondaria
