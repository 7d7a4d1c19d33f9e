#pragma once
// The Domino Objects of a remote database. Each keeps what it needs alive: a
// view its database, a document its view and its read content, an item or a
// file its document's content.
#include "domino/dominoobjects.h"
#include "engine/das/viewstate.h"
#include "engine/source.h"

namespace engine::das {

class DasDatabase : public domino::INotesDatabase {
public:
    explicit DasDatabase(DbStatePtr db) : db_(std::move(db)) {}
    QStringList Views() override;
    domino::ViewPtr ViewByName(const QString& nameOrAlias) override;
    domino::DocumentPtr DocumentById(const QString& documentId) override;
    QString FilePath() override { return db_->path(); }
    QString Title() override;
    const DbStatePtr& state() const { return db_; }

private:
    DbStatePtr db_;
};

class DasView : public domino::INotesView {
public:
    explicit DasView(ViewStatePtr view) : view_(std::move(view)) {}
    int ColumnCount() override { return int(view_->design().columns.size()); }
    QStringList ColumnNames() override;
    int DocumentCount() override { return view_->documentCount(); }
    QString Name() override { return view_->name(); }
    domino::DocumentPtr NthDocument(int position) override;
    domino::DocumentPtr NextDocument(const domino::DocumentPtr& document) override;
    const ViewStatePtr& state() const { return view_; }

private:
    ViewStatePtr view_;
};

class DasDocument : public domino::INotesDocument, public FormulaSubject {
public:
    // Reached through a view; entry may be null when it is still to be read.
    DasDocument(ViewStatePtr view, int index, EntryPtr entry);
    // Found by its ID, its content read already.
    DasDocument(DbStatePtr db, DocSlotPtr slot);

    QString DocumentId() override;
    QString UniversalID() override;
    domino::NotesValueList ColumnValues() override;
    QStringList Items() override;
    domino::NotesValueList ItemValue(const QString& itemName) override;
    domino::NotesValueList ItemValueAt(int index) override;
    bool HasAttachments() override;
    bool AttachmentsListed() override { return content().filesListed; }
    QStringList Losses() override { return content().losses; }
    domino::EmbeddedObjectPtr Attachment(const QString& fileName) override;
    domino::ItemPtr ItemByName(const QString& itemName) override;
    domino::NotesValueList evaluate(const Formula& formula) override;

    const ViewStatePtr& view() const { return view_; }
    int index() const { return index_; }

    // Documents of the view read ahead of the one whose content is asked for.
    static constexpr int kReadAhead = 12;

private:
    const Entry& entry();
    const DocSlotPtr& slot();
    const DocContent& content() { return *slot()->content; }

    DbStatePtr db_;
    ViewStatePtr view_;
    int index_ = -1;
    EntryPtr entry_;
    DocSlotPtr slot_;
};

class DasItem : public domino::INotesItem,
                public domino::INotesRichTextItem,
                public std::enable_shared_from_this<DasItem> {
public:
    DasItem(DbStatePtr db, DocSlotPtr slot, int item) : db_(std::move(db)), slot_(std::move(slot)), item_(item) {}
    QString Name() override { return data().name; }
    int ItemType() override { return data().type; }
    domino::RichTextItemPtr AsRichText() override;
    QString PlainText(bool stripTabs, int lineWidth) override;
    QStringList EmbeddedObjects() override;
    domino::EmbeddedObjectPtr EmbeddedObject(const QString& name) override;

private:
    const ItemData& data() const { return slot_->content->items[size_t(item_)]; }
    const RichText* rich() const;
    DbStatePtr db_;
    DocSlotPtr slot_;
    int item_;
};

// An attachment or an embedded object; its bytes come from the server when
// it is extracted, unless they were read ahead.
class DasFile : public domino::INotesEmbeddedObject {
public:
    DasFile(DbStatePtr db, DocSlotPtr slot, int file) : db_(std::move(db)), slot_(std::move(slot)), file_(file) {}
    QString Name() override { return ref().name; }
    QString FileName() override { return ref().fileName; }
    qint64 FileSize() override;
    void ExtractTo(const QString& path) override;

private:
    const FileRef& ref() const { return slot_->content->files[size_t(file_)]; }
    QString what() const;
    // The bytes read ahead, when they were; throws when that read failed.
    const QByteArray* readAhead();
    DbStatePtr db_;
    DocSlotPtr slot_;
    int file_;
};

}  // namespace engine::das
