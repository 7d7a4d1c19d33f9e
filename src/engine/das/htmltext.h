#pragma once
// The text of rich text that a server sends as HTML (the older form of the
// data service, "type":"richtext" with "contentType":"text/html"): what a
// reader sees, one paragraph a line, no markup.
#include <QString>

namespace engine::das {

// Tags removed; a line break at <br> and around paragraphs, headings, list
// items, table rows and divisions; blanks collapsed as a browser shows them;
// character references (&amp;, &#20013;, &#x4E2D;, &nbsp;...) decoded; the
// content of <script>, <style> and <head> left out.
QString htmlToText(const QString& html);

}  // namespace engine::das
