#include "export/documentstages.h"
#include "export/documentfiles.h"
#include "export/exportlog.h"
#include "export/safefiles.h"
#include "platform/error.h"
#include <exception>

namespace exporting {

namespace {

// The formula's result, each element as text (a list element gives its elements).
QStringList namesOf(const domino::NotesValueList& values)
{
    QStringList names;
    names.reserve(values.size());
    for (const domino::NotesValue& v : values) {
        if (v.isList())
            for (const domino::NotesValue& e : v.elements())
                names << e.toText();
        else
            names << v.toText();
    }
    return names;
}

// A line whose failure is no reason to stop: the export notices the log's
// failures itself (ExportLog::failures()).
void tryWrite(ExportLog& log, std::initializer_list<LogPart> parts)
{
    try {
        log.write(parts);
    } catch (const std::exception&) {
    }
}

// Writes an attachment or object where the document's folder is ours and no
// link stands in the file's place.
void extract(domino::TNotesEmbeddedObject& object, const QString& path, const QString& folderError)
{
    if (!folderError.isEmpty())
        throw platform::Error(folderError);
    if (isSymLink(path))
        throw platform::Error(path + linkRefusalText());
    object.ExtractTo(path);
}

}  // namespace

AttachmentResult attachmentStage(ExportLog& log, domino::TNotesSession& session, domino::TNotesDocument& document,
                                 int number, DocumentFiles& files)
{
    if (!document.HasAttachments())
        return {};
    log.write({u"判断第", number, u"个文档有附件;"});
    // A folder that cannot be made fails each extraction below, with its cause.
    const QString folderError = files.prepareFolder();

    tryWrite(log, {u"获取第", number, u"个文档有附件列表;"});
    QStringList names;
    try {
        names = namesOf(session.EvaluateFormula(QStringLiteral("@AttachmentNames"), document.DefaultInterface()));
    } catch (const std::exception& e) {
        tryWrite(log, {u"获取第", number, u"个文档有附件列表失败 原因:", platform::errorText(e), u";"});
        return {0, 1};  // at least one file, which the document says it has
    }
    tryWrite(log, {u"获取第", number, u"个文档有附件数量为:", names.size(), u";"});
    AttachmentResult result;
    result.listed = int(names.size());
    int& failed = result.failed;
    for (int k = 1; k <= names.size(); ++k) {
        const QString& name = names.at(k - 1);
        const QString path = files.pathFor(name, k);
        try {
            domino::TNotesEmbeddedObject attachment;
            attachment.ConnectTo(document.Attachment(name));
            tryWrite(log, {u"获取第", number, u"个文档第", k, u"个附件:", name, u";"});
            extract(attachment, path, folderError);
            files.markWritten(name);
            tryWrite(log, {u"保存第", number, u"个文档第", k, u"个附件到:", path, u";"});
        } catch (const std::exception& e) {
            ++failed;
            files.markFailed(name);
            tryWrite(log, {u"保存第", number, u"个文档第", k, u"个附件失败:", path, u" 原因:", platform::errorText(e),
                           u";"});
        }
    }
    return result;
}

void pictureLines(ExportLog& log, const DocumentFiles& files)
{
    try {
        log.write({u"调用图片导出程序保存到:", files.folder(), u" ;"});
        log.write({u"结束图片导出程序保存到:", files.folder(), u" ;"});
    } catch (const std::exception&) {
    }
}

ItemStart richTextStage(ExportLog& log, domino::INotesDocument& document, const QString& itemName, int number,
                        DocumentFiles& files)
{
    ItemStart start;
    try {
        log.write({u"开始分离第", number, u"个文档RichText域;"});
        const domino::ItemPtr object = document.ItemByName(itemName);
        if (!object)
            return start;  // the document lacks the item: nothing to read, as an empty handle would fail
        // Asked of the object itself: a handle of its own would only add to
        // its count of owners, for every item of every document.
        if (object->ItemType() != domino::ItemTypes::RichText)
            return start;
        // The item object answers as the rich-text item too; no second lookup.
        domino::TNotesRichTextItem richText;
        richText.ConnectTo(object);
        start.text = richText.PlainText(true, 80);
        start.richText = true;
        const QStringList objects = richText.EmbeddedObjects();
        if (objects.isEmpty())
            return start;
        // Only the first embedded object of an item is saved.
        domino::TNotesEmbeddedObject embedded;
        embedded.ConnectTo(richText.EmbeddedObject(objects.first()));
        // The file the object holds (a package's own file, a Word document
        // as .doc), under its own name. An object too broken to say (a page
        // missing, a wrong page count) is that object's failure.
        QString name;
        try {
            name = embedded.FileName();
        } catch (const std::exception& e) {
            start.failedFiles = 1;
            tryWrite(log, {u"分离第", number, u"个文档RichText域失败:", files.folder(), objects.first(), u" 原因:",
                           platform::errorText(e), u";"});
            return start;
        }
        const QString path = files.pathFor(name, 1);
        // The same file as an attachment that failed: logged and counted there.
        if (files.failed(name))
            return start;
        if (!files.written(name) || !embedded.IsConnected()) {
            try {
                extract(embedded, path, files.prepareFolder());
            } catch (const std::exception& e) {
                start.failedFiles = 1;
                files.markFailed(name);
                tryWrite(log,
                         {u"分离第", number, u"个文档RichText域失败:", path, u" 原因:", platform::errorText(e), u";"});
                return start;
            }
            files.markWritten(name);
        }
        log.write({u"分离第", number, u"个文档RichText域到:", path, u";"});
        // Damage the object showed while it was written as it is.
        for (const QString& w : embedded.Warnings())
            tryWrite(log, {u"第", number, u"个文档的嵌入对象", path, u"已损坏，按原样写出: ", w, u";"});
    } catch (const std::exception&) {
    }
    return start;
}

}  // namespace exporting
