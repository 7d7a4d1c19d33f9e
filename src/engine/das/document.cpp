#include "engine/das/document.h"
#include "domino/dominoobjects.h"
#include "engine/das/htmltext.h"
#include "engine/das/mime.h"
#include "engine/das/values.h"
#include "platform/error.h"

namespace engine::das {

namespace {

std::optional<domino::NotesDateTime> timeOf(const Json& v)
{
    if (v.is_object()) {
        const auto d = v.find("data");
        return d == v.end() ? std::nullopt : timeOf(*d);
    }
    return parseDateTime(jsonText(v));
}

QStringList textsOf(const Json& v)
{
    QStringList out;
    if (v.is_array()) {
        for (const Json& e : v)
            out << jsonText(e);
    } else if (v.is_string()) {
        out << jsonText(v);
    }
    return out;
}

// The path of a link the server wrote, below our server URL: only the path
// counts, whatever host an older server put in front of it.
QByteArray linkPath(const QString& href, const QByteArray& prefix)
{
    QByteArray path = QUrl(href).path(QUrl::FullyEncoded).toLatin1();
    if (!path.startsWith('/'))
        path.prepend('/');
    if (!prefix.isEmpty() && path.startsWith(QByteArray(prefix + '/')))
        path = path.mid(prefix.size());
    return path;
}

// The file a link names: its last path segment, decoded ("/db.nsf/0/U/$FILE/a%20b.txt?OpenElement").
QString fileNameOfLink(const QString& href)
{
    const QString path = QUrl(href).path(QUrl::FullyDecoded);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// What a date-time item's data says the server lost: a moment in UTC (the
// stored zone and hundredths gone), a value it had no form for ("???").
void noteLosses(const Json& v, bool& utc, bool& unknown)
{
    if (v.is_array()) {
        for (const Json& e : v)
            noteLosses(e, utc, unknown);
        return;
    }
    if (!v.is_string())
        return;
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "???")
        unknown = true;
    else if (s.size() >= 20 && s.back() == 'Z' && parseDateTime(QString::fromStdString(s)))
        utc = true;
}

bool isTextBody(const MimePart& p)
{
    return p.mediaType == u"text/plain" || p.mediaType == u"text/html" || p.mediaType.startsWith(u"multipart/");
}

// Rich text in the older form: the item as HTML, and links to the files it shows.
RichText htmlRichText(const Json& v, const QString& item, const QByteArray& prefix, std::vector<FileRef>& files)
{
    RichText rich;
    const auto data = v.find("data");
    rich.plain = data != v.end() && data->is_string() ? htmlToText(jsonText(*data)) : QString();
    const auto links = v.find("attachments");
    if (links == v.end() || !links->is_array())
        return rich;
    for (const Json& a : *links) {
        const auto href = a.is_object() ? a.find("@href") : a.end();
        if (href == a.end() || !href->is_string())
            continue;
        FileRef f;
        f.name = f.fileName = fileNameOfLink(jsonText(*href));
        if (f.name.isEmpty())
            continue;
        f.item = item;
        f.path = linkPath(jsonText(*href), prefix);
        rich.refs << int(files.size());
        files.push_back(std::move(f));
    }
    return rich;
}

// Rich text as MIME parts: the plain text part, and a file for each
// attachment part and each inline part with a file name.
RichText mimeRichText(const Json& v, const QString& item, const QByteArray& prefix, std::vector<FileRef>& files)
{
    RichText rich;
    const auto content = v.find("content");
    const QList<MimePart> parts = content == v.end() ? QList<MimePart>() : readParts(*content);
    bool havePlain = false;
    for (const MimePart& p : parts) {
        if (p.mediaType == u"text/plain" && !havePlain && p.disposition != u"attachment") {
            rich.plain = decodeText(decodePart(p), p.charset);
            rich.plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            havePlain = true;
            continue;
        }
        const bool attachment = p.disposition == u"attachment";
        const bool object = !attachment && !p.fileName.isEmpty() && !isTextBody(p);
        if (!attachment && !object)
            continue;
        if (attachment && p.fileName.isEmpty())
            continue;
        FileRef f;
        f.object = object;
        f.fileName = p.fileName;
        f.name = object && !p.contentId.isEmpty() ? p.contentId : p.fileName;
        f.item = item;
        if (p.hasData && !p.data.isEmpty())
            f.bytes = decodePart(p);
        if (!p.href.isEmpty())
            f.path = linkPath(p.href, prefix);
        rich.refs << int(files.size());
        files.push_back(std::move(f));
    }
    return rich;
}

}  // namespace

int DocContent::find(const QString& itemName) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].name.compare(itemName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int DocContent::findFile(const QString& name, bool attachmentsOnly) const
{
    int loose = -1;
    for (size_t i = 0; i < files.size(); ++i) {
        if (attachmentsOnly && files[i].object)
            continue;
        if (files[i].name == name)
            return int(i);
        if (loose < 0 && files[i].name.compare(name, Qt::CaseInsensitive) == 0)
            loose = int(i);
    }
    return loose;
}

ContentPtr readDocument(const Json& doc, const QByteArray& dbPath, const QByteArray& prefix, qint64 length)
{
    if (!doc.is_object())
        throw platform::Error(QStringLiteral("应答不是文档(应为JSON对象)"));
    auto c = std::make_shared<DocContent>();
    c->length = length;
    QString form;
    bool utcTimes = false, unknownValues = false;
    bool sawFileKey = false;
    int fileItemAt = -1;    // where the $FILE items go
    QStringList fileNames;  // from "$FILE"

    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        const Json& v = it.value();
        if (key.startsWith(u'@')) {
            if (key == u"@unid")
                c->unid = jsonText(v).toUpper();
            else if (key == u"@noteid")
                c->noteId = jsonText(v).toUpper();
            else if (key == u"@parentid")
                c->parentId = jsonText(v);
            else if (key == u"@created" || key == u"@modified") {
                (key == u"@created" ? c->created : c->modified) = timeOf(v);
                noteLosses(v.is_object() && v.contains("data") ? v["data"] : v, utcTimes, unknownValues);
            } else if (key == u"@authors")
                c->authors = textsOf(v);
            else if (key == u"@form")
                form = jsonText(v);
            continue;
        }
        if (key == u"$FILE") {
            sawFileKey = true;
            fileItemAt = int(c->items.size());
            fileNames = textsOf(v);
            continue;
        }
        ItemData item;
        item.name = key;
        const auto kind = v.is_object() ? v.find("type") : v.end();
        const std::string kindName = kind != v.end() && kind->is_string() ? kind->get<std::string>() : std::string();
        if (kindName == "richtext" || kindName == "multipart") {
            RichText rich = kindName == "richtext" ? htmlRichText(v, key, prefix, c->files)
                                                   : mimeRichText(v, key, prefix, c->files);
            item.type = domino::ItemTypes::RichText;
            item.values = {rich.plain};
            item.rich = int(c->rich.size());
            c->rich.push_back(std::move(rich));
        } else {
            item.values = itemValues(v, &item.type);
            if (item.type == domino::ItemTypes::DateTime)
                noteLosses(v.is_object() && v.contains("data") ? v["data"] : v, utcTimes, unknownValues);
            else
                noteLosses(v, utcTimes, unknownValues);
        }
        c->items.push_back(std::move(item));
    }

    // Only a server that sends $FILE lists every attachment; others list those
    // the rich text shows.
    c->filesListed = sawFileKey;
    if (utcTimes)
        c->losses << QStringLiteral("日期时间以UTC给出，存储时的时区和百分之一秒已丢失");
    if (unknownValues)
        c->losses << QStringLiteral("服务器没有格式可给的值(如日期范围)以\"???\"给出");
    // Attachments: those $FILE names, then those of attachment parts; objects are no attachments.
    for (const QString& n : fileNames)
        if (!n.isEmpty() && !c->attachmentNames.contains(n))
            c->attachmentNames << n;
    for (const FileRef& f : c->files)
        if (!f.object && !c->attachmentNames.contains(f.name))
            c->attachmentNames << f.name;
    if (c->unid.isEmpty())
        throw platform::Error(QStringLiteral("应答不是文档(没有@unid)"));
    // A $FILE name that no part names is still fetched where the service serves files.
    for (const QString& n : std::as_const(c->attachmentNames)) {
        if (c->findFile(n, true) >= 0)
            continue;
        FileRef f;
        f.name = f.fileName = n;
        f.item = QStringLiteral("$FILE");
        c->files.push_back(std::move(f));
    }
    // Where the server sent no link, the file is where the service serves a document's files.
    for (FileRef& f : c->files)
        if (f.path.isEmpty())
            f.path = dbPath + "/api/data/documents/unid/" + encodeSegment(c->unid) + '/' + encodeSegment(f.item) + '/'
                     + encodeSegment(f.fileName);

    // The file items where the note holds them; a server that leaves them
    // out gets them after the others.
    std::vector<ItemData> fileItems;
    const QStringList names = sawFileKey ? fileNames : c->attachmentNames;
    for (const QString& n : names)
        fileItems.push_back({QStringLiteral("$FILE"), domino::ItemTypes::Attachment, {n}, -1});
    const auto at = sawFileKey ? c->items.begin() + fileItemAt : c->items.end();
    c->items.insert(at, fileItems.begin(), fileItems.end());
    // The form comes as a system value; the document has it as its first item.
    if (!form.isEmpty() && c->find(QStringLiteral("Form")) < 0)
        c->items.insert(c->items.begin(), {QStringLiteral("Form"), domino::ItemTypes::Text, {form}, -1});
    return c;
}

domino::NotesValueList ContentContext::itemValue(const QString& name) const
{
    const int i = doc_->find(name);
    return i < 0 ? domino::NotesValueList{} : doc_->items[size_t(i)].values;
}

QStringList ContentContext::authors() const
{
    QStringList out;
    for (const domino::NotesValue& v : itemValue(QStringLiteral("$UpdatedBy")))
        out << v.toText();
    return out.isEmpty() ? doc_->authors : out;
}

}  // namespace engine::das
