#pragma once
// The prompts as real dialogs: message boxes under the application title, the
// OK/Cancel question, the input box and the file dialogs.
#include "platform/prompts.h"

class QFileDialog;
class QInputDialog;
class QMessageBox;

namespace app {

// "NSF文件|*.nsf|Excel文件|*.xls" (description and pattern pairs joined by
// '|') in Qt's form: "NSF文件 (*.nsf);;Excel文件 (*.xls)". A description
// without its pattern is kept as a filter of its own name.
QString toQtFileFilter(const QString& filter);

// A message box wide enough for its longest line, so that a folder path is
// not broken after its first "/" (within the screen's width; past it the
// text wraps).
void fitMessageBox(QMessageBox& box);
// An input box wide enough for its caption in the title bar and its prompt.
void fitInputDialog(QInputDialog& dialog);
// Qt's own file dialog (where the desktop offers none) wide enough for its
// columns: size, type and date each fit their texts, the name takes the rest.
void fitFileDialog(QFileDialog& dialog);

class QtPrompts : public platform::Prompts {
public:
    QtPrompts();
    // The open dialog starts in the folder of the last file opened, at first
    // in this one (the data directory, where the databases are); the save
    // dialog in the folder of the last file chosen, at first the documents
    // folder. A folder that does not exist is not taken.
    void setOpenFolder(const QString& folder);
    // The save dialog's folder; one that does not exist leaves the one it has.
    void setSaveFolder(const QString& folder);
    const QString& openFolder() const { return openFolder_; }
    const QString& saveFolder() const { return saveFolder_; }

    void message(const QString& text, platform::MessageIcon icon) override;
    bool messageOffering(const QString& text, const QString& button) override;
    bool confirm(const QString& text, const QString& caption) override;
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& text) override;
    std::optional<QString> openFile(const QString& filter) override;
    std::optional<QString> saveFile(const QString& filter) override;
    std::optional<SaveChoice> saveFileChoice(const QString& filter, int initialFilter = 0) override;
    std::optional<QString> chooseFolder(const QString& caption, const QString& startFolder,
                                        const QString& filter) override;

private:
    QString openFolder_;
    QString saveFolder_;
};

}  // namespace app
