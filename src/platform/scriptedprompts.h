#pragma once
// Prompts answered from a script, recording everything that was asked, for
// tests: "the next save dialog returns X", later "these messages were shown".
#include "platform/prompts.h"
#include <QList>
#include <QStringList>
#include <deque>

namespace platform {

class ScriptedPrompts : public Prompts {
public:
    struct Asked {
        enum class Kind { Message, Confirm, Input, OpenFile, SaveFile, ChooseFolder } kind;
        QString text;     // message or question text, input prompt, dialog filter, start folder
        QString caption;  // confirm, input and folder dialog caption
        MessageIcon icon = MessageIcon::None;
        int initialFilter = 0;  // the filter a save dialog offered first
        QString button = {};    // the extra button of a message
    };

    // Answers, taken in order per kind; with none left: Cancel.
    void answerConfirm(bool ok) { confirms_.push_back(ok); }
    void answerInput(std::optional<QString> text) { inputs_.push_back(std::move(text)); }
    void answerOpenFile(std::optional<QString> path) { opens_.push_back(std::move(path)); }
    void answerChooseFolder(std::optional<QString> path) { folders_.push_back(std::move(path)); }
    // Whether the next message with a button of its own has it chosen (else OK).
    void answerMessageButton(bool chosen) { buttons_.push_back(chosen); }
    void answerSaveFile(std::optional<QString> path, int filter = 0)
    {
        saves_.push_back(std::move(path));
        saveFilters_.push_back(filter);
    }

    const QList<Asked>& asked() const { return asked_; }
    QStringList messages() const;  // texts of the plain messages, in order
    void clear();

    void message(const QString& text, MessageIcon icon) override;
    bool messageOffering(const QString& text, const QString& button) override;
    bool confirm(const QString& text, const QString& caption) override;
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& text) override;
    std::optional<QString> openFile(const QString& filter) override;
    std::optional<QString> saveFile(const QString& filter) override;
    std::optional<SaveChoice> saveFileChoice(const QString& filter, int initialFilter = 0) override;
    std::optional<QString> chooseFolder(const QString& caption, const QString& startFolder,
                                        const QString& filter) override;

private:
    QList<Asked> asked_;
    std::deque<bool> confirms_, buttons_;
    std::deque<std::optional<QString>> inputs_, opens_, saves_, folders_;
    std::deque<int> saveFilters_;
};

}  // namespace platform
