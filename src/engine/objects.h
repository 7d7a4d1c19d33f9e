#pragma once
// The Domino Objects the engine hands out. Each keeps the database it came
// from alive; a document reached through a view remembers its position there,
// so NextDocument and ColumnValues cost O(1).
#include "domino/dominoobjects.h"
#include "engine/source.h"
#include "engine/store.h"
#include "engine/viewindex.h"

namespace engine {

class DatabaseObject : public domino::INotesDatabase {
public:
    explicit DatabaseObject(DatabasePtr db) : db_(std::move(db)) {}
    QStringList Views() override;
    domino::ViewPtr ViewByName(const QString& nameOrAlias) override;
    domino::DocumentPtr DocumentById(const QString& documentId) override;
    QString FilePath() override { return db_->filePath; }
    QString Title() override { return db_->title; }
    const DatabasePtr& database() const { return db_; }

private:
    DatabasePtr db_;
};

class ViewObject : public domino::INotesView {
public:
    ViewObject(DatabasePtr db, int view, std::shared_ptr<const ViewIndex> index)
        : db_(std::move(db)), view_(view), index_(std::move(index))
    {
    }
    int ColumnCount() override;
    QStringList ColumnNames() override;
    int DocumentCount() override { return index_->count(); }
    QString Name() override { return db_->views[size_t(view_)].name; }
    domino::DocumentPtr NthDocument(int position) override;
    domino::DocumentPtr NextDocument(const domino::DocumentPtr& document) override;
    QList<domino::ColumnResort> ColumnResorts() override;
    QByteArray SortKey(const domino::NotesValue& value) override;

private:
    domino::DocumentPtr at(int position);
    DatabasePtr db_;
    int view_;
    std::shared_ptr<const ViewIndex> index_;
};

class DocumentObject;

// An item; a rich-text item answers as INotesRichTextItem too. Item objects
// live in their document's table and keep the document (and so the
// database) alive through the handles given out for them.
class ItemObject : public domino::INotesItem, public domino::INotesRichTextItem {
public:
    ItemObject(DocumentObject& document, const ItemRecord& item) : document_(&document), item_(&item) {}
    QString Name() override;
    int ItemType() override { return item_->type; }
    domino::RichTextItemPtr AsRichText() override;
    QString PlainText(bool stripTabs, int lineWidth) override;
    QStringList EmbeddedObjects() override;
    domino::EmbeddedObjectPtr EmbeddedObject(const QString& name) override;

private:
    const Database& db() const;
    DocumentObject* document_;
    const ItemRecord* item_;
};

// Always made by std::make_shared: the items it hands out share its ownership.
class DocumentObject : public domino::INotesDocument,
                       public FormulaSubject,
                       public std::enable_shared_from_this<DocumentObject> {
public:
    DocumentObject(DatabasePtr db, uint32_t note, std::shared_ptr<const ViewIndex> view = {}, int position = -1)
        : db_(std::move(db)), note_(note), view_(std::move(view)), position_(position)
    {
    }
    DocumentObject(const DocumentObject&) = delete;
    DocumentObject& operator=(const DocumentObject&) = delete;
    QString DocumentId() override;
    QString UniversalID() override { return db_->notes[note_].unidText(); }
    domino::NotesValueList ColumnValues() override;
    QStringList Items() override;
    domino::NotesValueList ItemValue(const QString& itemName) override;
    domino::NotesValueList ItemValueAt(int index) override;
    bool HasAttachments() override;
    domino::EmbeddedObjectPtr Attachment(const QString& fileName) override;
    domino::ItemPtr ItemByName(const QString& itemName) override;
    domino::NotesValueList evaluate(const Formula& formula) override;

    const DatabasePtr& database() const { return db_; }
    uint32_t note() const { return note_; }
    const ViewIndex* view() const { return view_.get(); }
    int position() const { return position_; }

    // The plain text of one of the note's rich-text items, unwrapped.
    QString richText(const ItemRecord& item);

private:
    const ItemRecord* find(const QString& itemName);
    domino::NotesValueList valuesOf(const ItemRecord& item);

    DatabasePtr db_;
    uint32_t note_;
    std::shared_ptr<const ViewIndex> view_;
    int position_;
    std::vector<ItemObject> items_;  // one per item of the note, made on the first ItemByName
    // The item found last: a caller often asks for an item's object and then
    // its value by the same text.
    const ItemRecord* lastItem_ = nullptr;
    uint32_t next_ = 0;  // where the next lookup starts among the note's items
    // The rich text read last: an item's plain text and its value both start from it.
    const ItemRecord* richItem_ = nullptr;
    QString richText_;
};

class EmbeddedObjectObject : public domino::INotesEmbeddedObject {
public:
    EmbeddedObjectObject(DatabasePtr db, int file) : db_(std::move(db)), file_(file) {}
    QString Name() override { return db_->files[size_t(file_)].name; }
    qint64 FileSize() override;
    QString FileName() override;
    void ExtractTo(const QString& path) override;
    QStringList Warnings() override { return warnings_; }

private:
    DatabasePtr db_;
    int file_;
    QStringList warnings_;
};

// Paragraphs on lines of at most width characters, broken at blanks where a
// line has one (0: no wrapping); tabs removed when stripTabs.
QString wrapPlainText(const QString& text, bool stripTabs, int width);

}  // namespace engine
