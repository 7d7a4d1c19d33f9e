#pragma once
// A document as the data service hands it over (hidden items, strong types,
// rich text as MIME parts), read into the shape the Domino Objects answer from.
#include "domino/notesvalue.h"
#include "engine/das/http.h"
#include "engine/formula/formula.h"
#include <optional>
#include <vector>

namespace engine::das {

// A file the document holds: an attachment, or an embedded object of a
// rich-text item.
struct FileRef {
    QString name;      // an attachment's file name; an object's own name
    QString fileName;  // the name of the file ExtractTo writes
    bool object = false;
    QString item;                     // the rich-text item that names it; empty for a bare $FILE
    QByteArray path;                  // encoded path below the server's URL where its bytes are
    std::optional<QByteArray> bytes;  // sent within the document (older servers)
};

struct RichText {
    QString plain;    // from the text/plain part, lines separated by "\n"
    QList<int> refs;  // into DocContent::files, in the item's order
};

struct ItemData {
    QString name;
    int type = 0;
    domino::NotesValueList values;
    int rich = -1;  // into DocContent::rich for a rich-text item
};

struct DocContent {
    QString unid;
    QString noteId;  // upper-case hex
    QString parentId;
    std::optional<domino::NotesDateTime> created;
    std::optional<domino::NotesDateTime> modified;
    QStringList authors;  // @authors
    std::vector<ItemData> items;
    std::vector<RichText> rich;
    std::vector<FileRef> files;
    QStringList attachmentNames;  // attachments only, each once
    bool filesListed = false;     // the server listed every attachment ($FILE), not only the rich text's
    QStringList losses;           // what the server's answer could not carry, one text each
    qint64 length = 0;            // bytes of the document's JSON

    int find(const QString& itemName) const;  // case-insensitive; -1 when absent
    // Exact name first, then ignoring case; -1 when absent.
    int findFile(const QString& name, bool attachmentsOnly) const;
};
using ContentPtr = std::shared_ptr<const DocContent>;

// Reads a document's JSON. dbPath: the database's encoded path below the
// server's URL; prefix: the server URL's own path, which links the server
// writes begin with. Throws platform::Error when it is no document.
ContentPtr readDocument(const Json& doc, const QByteArray& dbPath, const QByteArray& prefix, qint64 length);

// The document as the formula language sees it.
class ContentContext : public FormulaContext {
public:
    ContentContext(ContentPtr doc, QString docNumber) : doc_(std::move(doc)), docNumber_(std::move(docNumber)) {}
    bool hasItem(const QString& name) const override { return doc_->find(name) >= 0; }
    domino::NotesValueList itemValue(const QString& name) const override;
    domino::NotesDateTime created() const override { return doc_->created.value_or(domino::NotesDateTime{}); }
    domino::NotesDateTime modified() const override { return doc_->modified.value_or(domino::NotesDateTime{}); }
    bool isResponse() const override { return !doc_->parentId.isEmpty(); }
    QString noteId() const override { return doc_->noteId.toLower(); }
    QString universalId() const override { return doc_->unid; }
    QString parentUniversalId() const override { return doc_->parentId; }
    QString docNumber() const override { return docNumber_; }
    qint64 docLength() const override { return doc_->length; }
    QStringList attachmentNames() const override { return doc_->attachmentNames; }
    QStringList authors() const override;

private:
    ContentPtr doc_;
    QString docNumber_;
};

}  // namespace engine::das
