#include "browse/documentrows.h"
#include "platform/error.h"

namespace browse {

QList<DocumentRow> documentRows(domino::TNotesDocument& document)
{
    const QStringList names = document.Items();
    QList<DocumentRow> rows;
    rows.reserve(names.size());
    // By position, not by name: each $FILE item names its own attachment.
    for (int i = 0; i < names.size(); ++i) {
        const domino::NotesValueList values = document.ItemValueAt(i);
        rows.append({names[i], values.isEmpty() ? QString() : values.first().toText()});
    }
    return rows;
}

QList<DocumentItem> documentItems(domino::TNotesDocument& document)
{
    const QStringList names = document.Items();
    QList<DocumentItem> items;
    items.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) {
        DocumentItem item{names[i], {}};
        for (const domino::NotesValue& v : document.ItemValueAt(i))
            item.values << v.toTextWithZone();
        items.append(std::move(item));
    }
    return items;
}

QList<DocumentRow> readDocumentRows(domino::TNotesSession& session, const QString& server, const QString& databasePath,
                                    const QString& documentId)
{
    domino::TNotesDatabase database;
    domino::DatabasePtr db = session.OpenDatabase(server, databasePath, false);
    if (!db)
        throw platform::Error(QStringLiteral("找不到数据库") + databasePath);
    database.ConnectTo(std::move(db));
    domino::TNotesDocument document;
    domino::DocumentPtr doc = database.DocumentById(documentId);
    if (!doc)
        throw platform::Error(QStringLiteral("数据库中没有文档ID为%1的文档").arg(documentId));
    document.ConnectTo(std::move(doc));
    return documentRows(document);
}

}  // namespace browse
