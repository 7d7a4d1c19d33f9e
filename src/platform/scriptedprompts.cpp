#include "platform/scriptedprompts.h"

namespace platform {

namespace {
std::optional<QString> take(std::deque<std::optional<QString>>& answers)
{
    std::optional<QString> a;
    if (!answers.empty()) {
        a.swap(answers.front());
        answers.pop_front();
    }
    return a;
}
}  // namespace

QStringList ScriptedPrompts::messages() const
{
    QStringList out;
    for (const Asked& a : asked_)
        if (a.kind == Asked::Kind::Message)
            out << a.text;
    return out;
}

void ScriptedPrompts::clear()
{
    asked_.clear();
    confirms_.clear();
    inputs_.clear();
    opens_.clear();
    saves_.clear();
    folders_.clear();
}

void ScriptedPrompts::message(const QString& text, MessageIcon icon)
{
    asked_.append({Asked::Kind::Message, text, {}, icon});
}

bool ScriptedPrompts::messageOffering(const QString& text, const QString& button)
{
    message(text, MessageIcon::None);
    asked_.last().button = button;
    if (buttons_.empty())
        return false;
    const bool chosen = buttons_.front();
    buttons_.pop_front();
    return chosen;
}

bool ScriptedPrompts::confirm(const QString& text, const QString& caption)
{
    asked_.append({Asked::Kind::Confirm, text, caption});
    if (confirms_.empty())
        return false;
    const bool ok = confirms_.front();
    confirms_.pop_front();
    return ok;
}

std::optional<QString> ScriptedPrompts::input(const QString& caption, const QString& prompt, const QString&)
{
    asked_.append({Asked::Kind::Input, prompt, caption});
    return take(inputs_);
}

std::optional<QString> ScriptedPrompts::openFile(const QString& filter)
{
    asked_.append({Asked::Kind::OpenFile, filter, {}});
    return take(opens_);
}

std::optional<QString> ScriptedPrompts::saveFile(const QString& filter)
{
    asked_.append({Asked::Kind::SaveFile, filter, {}});
    if (!saveFilters_.empty())
        saveFilters_.pop_front();
    return take(saves_);
}

std::optional<Prompts::SaveChoice> ScriptedPrompts::saveFileChoice(const QString& filter, int initialFilter)
{
    const int chosen = saveFilters_.empty() ? 0 : saveFilters_.front();
    const std::optional<QString> path = saveFile(filter);
    asked_.last().initialFilter = initialFilter;
    return path ? std::optional<SaveChoice>(SaveChoice{*path, chosen}) : std::nullopt;
}

std::optional<QString> ScriptedPrompts::chooseFolder(const QString& caption, const QString& startFolder, const QString&)
{
    asked_.append({Asked::Kind::ChooseFolder, startFolder, caption});
    return take(folders_);
}

}  // namespace platform
