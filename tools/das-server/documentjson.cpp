#include "documentjson.h"
#include "dasvalues.h"
#include "filebytes.h"
#include "jsonwriter.h"
#include "mime.h"
#include "platform/error.h"
#include <QCryptographicHash>
#include <QSet>

namespace dasserver {
namespace {

QString htmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// Base64 in lines of 76 characters, as MIME bodies carry it.
QString mimeBase64(const QByteArray& bytes)
{
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 38);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        if (i > 0)
            out += "\r\n";
        out += b64.mid(i, 76);
    }
    return QString::fromLatin1(out);
}

class DocumentWriter {
public:
    DocumentWriter(const DatabaseEntry& entry, const engine::DatabasePtr& db, uint32_t note, const DocumentOptions& o)
        : entry_(entry), db_(db), note_(note), options_(o), unid_(db->notes[note].unidText())
    {
    }

    QByteArray write()
    {
        const engine::NoteRecord& n = db_->notes[note_];
        json_.beginObject();
        json_.field(u"@href", u'/' + encodePath(entry_.path) + QStringLiteral("/api/data/documents/unid/") + unid_);
        json_.field(u"@unid", unid_);
        json_.field(u"@noteid", noteIdText(n.noteId));
        if (n.hasParent)
            json_.field(u"@parentid", QString::fromLatin1(n.parent.data(), 32));
        const QString created = dateTimeText(n.created.unpack());
        if (!created.isEmpty())
            json_.field(u"@created", created);
        const QString modified = dateTimeText(n.modified.unpack());
        if (!modified.isEmpty())
            json_.field(u"@modified", modified);
        if (const engine::ItemRecord* by = db_->findItem(note_, QStringLiteral("$UpdatedBy"))) {
            const domino::NotesValueList authors = db_->itemValues(*by);
            if (!isEmptyValues(authors)) {
                json_.key(u"@authors");
                writeValues(json_, authors, options_.shape);
            }
        }
        const engine::ItemRecord* form = db_->findItem(note_, QStringLiteral("Form"));
        const QString formName = form ? db_->itemValues(*form).value(0).toText() : QString();
        if (!formName.isEmpty())
            json_.field(u"@form", formName);

        if (options_.shape == Shape::Real) {
            // The hidden items with the system keys, then the others: a real
            // server writes them in two passes, and never $FILE (an item of
            // the attachment type) nor $Fonts.
            if (options_.hidden)
                writeItems([](const QString& name) { return name.startsWith(u'$'); });
            writeItems([](const QString& name) { return !name.startsWith(u'$'); });
        } else {
            writeItems([this](const QString& name) { return options_.hidden || !name.startsWith(u'$'); });
            // Every attachment listed, the list empty for none, so that a
            // client knows it has them all.
            if (options_.hidden && !filesWritten_)
                writeFileNames();
        }
        json_.endObject();
        return json_.data();
    }

private:
    QString dateTimeText(const domino::NotesDateTime& dt) const
    {
        return options_.shape == Shape::Real ? realDateTime(dt, Place::Item) : isoDateTime(dt);
    }

    void writeFileNames()
    {
        filesWritten_ = true;
        const QStringList files = db_->attachmentNames(note_);
        json_.key(u"$FILE");
        if (files.size() == 1) {
            json_.value(files.first());
            return;
        }
        json_.beginArray();
        for (const QString& f : files)
            json_.value(f);
        json_.endArray();
    }

    template <class Wanted> void writeItems(Wanted wanted)
    {
        const engine::NoteRecord& n = db_->notes[note_];
        for (uint32_t i = 0; i < n.itemCount; ++i) {
            const engine::ItemRecord& item = db_->items[n.firstItem + i];
            const QString& name = db_->names[item.name];
            if (!wanted(name))
                continue;
            if (item.kind == engine::ValueKind::File) {
                // Kinder: one key for every attachment, where the first $FILE stands.
                if (options_.shape == Shape::Kinder && !filesWritten_)
                    writeFileNames();
                continue;
            }
            if (options_.shape == Shape::Real && name.compare(u"$Fonts", Qt::CaseInsensitive) == 0)
                continue;
            // Of two items with one name, the first is the one a lookup finds.
            const QString folded = name.toCaseFolded();
            if (written_.contains(folded))
                continue;
            written_.insert(folded);
            if (item.kind == engine::ValueKind::RichText) {
                json_.key(name);
                if (options_.html)
                    writeHtml(item, name);
                else
                    writeRichText(item, name);
                continue;
            }
            // A real server leaves out an item without values but sends an
            // empty one as "": the item is still there for whoever lists them.
            const domino::NotesValueList values = db_->itemValues(item);
            if (values.isEmpty())
                continue;
            json_.key(name);
            if (options_.strongtype && hasDateTime(values)) {
                json_.beginObject();
                json_.key(u"data");
                writeValues(json_, values, options_.shape);
                json_.field(u"type", "datetime");
                json_.endObject();
            } else {
                writeValues(json_, values, options_.shape);
            }
        }
    }

    // The files a rich-text item refers to, each once: attachments and
    // embedded objects (an object's storage pages are no file of their own).
    QList<int> filesOf(const engine::ItemRecord& item) const
    {
        QList<int> out;
        for (const QString& ref : db_->richReferences(item)) {
            const int file = db_->findFile(note_, ref, false);
            if (file < 0 || out.contains(file))
                continue;
            const engine::FileHost host = db_->files[size_t(file)].host;
            if (host == engine::FileHost::Plain || host == engine::FileHost::ByteArrayExt)
                out << file;
        }
        return out;
    }

    // The older form, multipart=false: the item as HTML, and a link to each
    // file it shows.
    void writeHtml(const engine::ItemRecord& item, const QString& name)
    {
        const QString text = db_->richPlainText(item);
        json_.beginObject();
        json_.field(u"type", "richtext");
        json_.field(u"contentType", "text/html");
        if (!text.isEmpty())
            json_.field(u"data", QStringLiteral("<html><body><p>")
                                     + htmlEscaped(text).replace(u'\n', QLatin1String("<br>\n"))
                                     + QStringLiteral("</p></body></html>"));
        QStringList links;
        for (const int file : filesOf(item))
            links << attachmentPath(entry_, unid_, name, db_->files[size_t(file)].name);
        if (!links.isEmpty()) {
            json_.key(u"attachments");
            json_.beginArray();
            for (const QString& l : links) {
                json_.beginObject();
                json_.field(u"@href", l);
                json_.endObject();
            }
            json_.endArray();
        }
        json_.endObject();
    }

private:
    void writeRichText(const engine::ItemRecord& item, const QString& name)
    {
        const QString text = db_->richPlainText(item);
        const QString boundary = QString::fromLatin1(
            QCryptographicHash::hash((unid_ + u'\n' + name).toUtf8(), QCryptographicHash::Md5).toHex().left(24));
        const QString child = QStringLiteral("--") + boundary;
        QString plain = text;
        plain.replace(u'\n', QLatin1String("\r\n"));
        QString html = QStringLiteral("<html><body>");
        html += htmlEscaped(text).replace(u'\n', QLatin1String("<br>\r\n"));
        html += QStringLiteral("</body></html>");

        json_.beginObject();
        json_.field(u"type", "multipart");
        json_.key(u"content");
        json_.beginArray();
        json_.beginObject();
        json_.field(u"contentType", QStringLiteral("multipart/alternative; Boundary=\"%1\"").arg(boundary));
        json_.field(u"contentDisposition", "inline");
        json_.endObject();

        json_.beginObject();
        json_.field(u"contentType", "text/plain; charset=UTF-8");
        json_.field(u"contentTransferEncoding", "quoted-printable");
        if (!plain.isEmpty())
            json_.field(u"data", QString::fromLatin1(quotedPrintable(plain.toUtf8())));
        json_.field(u"boundary", child);
        json_.endObject();

        json_.beginObject();
        json_.field(u"contentType", "text/html; charset=UTF-8");
        json_.field(u"contentDisposition", "inline");
        json_.field(u"contentTransferEncoding", "quoted-printable");
        json_.field(u"data", QString::fromLatin1(quotedPrintable(html.toUtf8())));
        json_.field(u"boundary", child);
        json_.endObject();

        for (const int file : filesOf(item)) {
            const engine::FileRecord& f = db_->files[size_t(file)];
            if (f.host == engine::FileHost::Plain)
                writeFilePart(file, f.name, f.name, QString(), name, child);
            else if (f.host == engine::FileHost::ByteArrayExt)
                writeFilePart(file, fileNameOf(db_, file), f.name, u'<' + f.name + u'>', name, child);
        }
        json_.endArray();
        json_.endObject();
    }

    // An attachment part, or an embedded object's inline part (with a content
    // ID): its bytes inline, or a link to them.
    void writeFilePart(int file, const QString& fileName, const QString& urlName, const QString& contentId,
                       const QString& item, const QString& boundary)
    {
        json_.beginObject();
        json_.field(u"contentType",
                    QStringLiteral("application/octet-stream; ") + mimeParameter(QStringLiteral("name"), fileName));
        if (!contentId.isEmpty())
            json_.field(u"contentID", contentId);
        json_.field(u"contentDisposition",
                    (contentId.isEmpty() ? QStringLiteral("attachment; ") : QStringLiteral("inline; "))
                        + mimeParameter(QStringLiteral("filename"), fileName));
        json_.field(u"contentTransferEncoding", "base64");
        if (options_.attachmentLinks) {
            json_.key(u"attachment");
            json_.beginObject();
            json_.field(u"@href", attachmentPath(entry_, unid_, item, urlName));
            json_.endObject();
        } else {
            // A file that cannot be read goes without its data; the client
            // then asks for it by URL and is told why.
            try {
                json_.field(u"data", mimeBase64(fileBytes(db_, file)));
            } catch (const platform::Error&) {
            }
        }
        json_.field(u"boundary", boundary);
        json_.endObject();
    }

    const DatabaseEntry& entry_;
    const engine::DatabasePtr& db_;
    uint32_t note_;
    DocumentOptions options_;
    QString unid_;
    JsonWriter json_;
    QSet<QString> written_{QStringLiteral("form")};
    bool filesWritten_ = false;
};

}  // namespace

QByteArray documentJson(const DatabaseEntry& entry, const engine::DatabasePtr& db, uint32_t note,
                        const DocumentOptions& options)
{
    return DocumentWriter(entry, db, note, options).write();
}

QString attachmentPath(const DatabaseEntry& entry, const QString& unid, const QString& item, const QString& file)
{
    return u'/' + encodePath(entry.path) + QStringLiteral("/api/data/documents/unid/") + unid + u'/'
           + encodeSegment(item) + u'/' + encodeSegment(file);
}

}  // namespace dasserver
