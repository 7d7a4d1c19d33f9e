#pragma once
// A document (.../documents/unid/{unid}): system keys, then its items, rich
// text as multipart content with its attachments and embedded objects (or,
// with multipart=false, as HTML with links to its files).
#include "catalog.h"
#include "dasvalues.h"
#include <QByteArray>

namespace dasserver {

struct DocumentOptions {
    bool hidden = false;           // items whose names begin with '$'
    bool strongtype = false;       // date-times as {"data":...,"type":"datetime"}
    bool attachmentLinks = false;  // attachment parts link to their bytes instead of holding them
    bool html = false;             // rich text as {"type":"richtext","contentType":"text/html"}
    Shape shape = Shape::Real;
};

QByteArray documentJson(const DatabaseEntry& entry, const engine::DatabasePtr& db, uint32_t note,
                        const DocumentOptions& options);

// The URL path of an attachment's or embedded object's bytes.
QString attachmentPath(const DatabaseEntry& entry, const QString& unid, const QString& item, const QString& file);

}  // namespace dasserver
