// Feeds arbitrary bytes to the remote engine's MIME decoding, as the parts
// of a document's rich text carry it: the first line is a header (content
// type or disposition, with its parameters, RFC 2231 and encoded words),
// the rest a part's data, decoded as base64 and as quoted-printable and
// read as text in the header's charset. The first line is also read as a
// date-time, as values and headers give them.
#include "engine/das/mime.h"
#include "engine/das/values.h"
#include "platform/error.h"
#include <QByteArray>
#include <cstdint>

using namespace engine::das;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = input.indexOf('\n');
    const QString header = QString::fromUtf8(cut < 0 ? input : input.left(cut));
    const QByteArray body = cut < 0 ? QByteArray() : input.mid(cut + 1);

    const QString charset = headerParameter(header, QStringLiteral("charset"));
    headerParameter(header, QStringLiteral("filename"));
    headerParameter(header, QStringLiteral("name"));
    parseDateTime(header);

    MimePart part;
    part.contentType = header;
    part.charset = charset;
    part.data = body;
    part.hasData = true;
    for (const char* encoding : {"base64", "quoted-printable", "8bit"}) {
        part.encoding = QString::fromLatin1(encoding);
        try {
            decodeText(decodePart(part), charset);
        } catch (const platform::Error&) {
        }
    }
    return 0;
}
