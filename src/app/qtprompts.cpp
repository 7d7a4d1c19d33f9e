#include "app/qtprompts.h"
#include "app/guard.h"
#include "app/waitmsg.h"
#include <algorithm>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTreeView>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace app {
namespace {

QWidget* dialogParent()
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

QString title() { return QString::fromUtf8(kApplicationTitle); }

int widestLine(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

QRect screenArea(const QWidget& w)
{
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

int screenWidth(const QWidget& w) { return screenArea(w).width(); }

// How wide a window must be for the window manager to show its whole
// caption: drawn in a bold font, beside an icon and three buttons.
int captionRoom(const QWidget& w)
{
    QFont captionFont = w.font();
    captionFont.setBold(true);
    return QFontMetrics(captionFont).horizontalAdvance(w.windowTitle()) * 6 / 5 + 150;
}

// Qt builds the widgets of its file dialog only when it shows one of its own
// rather than the desktop's; they are fitted as they first show.
class FileDialogFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
                fitFileDialog(*dialog);
                dialog->removeEventFilter(this);
            }
        return QObject::eventFilter(watched, event);
    }
};

QString existingFolder(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? QDir(folder).absolutePath() : QString();
}

QString documentsFolder()
{
    const QString documents = existingFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return documents.isEmpty() ? QDir::homePath() : documents;
}

}  // namespace

QString toQtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString pattern = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
        if (description.isEmpty() && pattern.isEmpty())
            continue;
        // Qt reads the patterns from the parentheses; several are separated by
        // ';' in the Windows form and by spaces in Qt's.
        QString patterns = pattern;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries.append(patterns.isEmpty() ? description
                                          : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}

void fitMessageBox(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    // Qt wraps a message at about 500 pixels; the label's own minimum keeps
    // it on one line where the screen has the room.
    const int screen = screenWidth(box);
    label->setMinimumWidth(std::min(widestLine(label->fontMetrics(), label->text()) + 4, screen - 160));
    // Qt never makes a message box wider than this; a label asked to be wider
    // would be cut off at the box's edge (a server's long error on a wide
    // screen) instead of wrapping inside it.
    const int boxLimit = screen <= 1024 ? screen : std::min(screen - 480, 1000);
    if (QLayout* layout = box.layout()) {
        layout->activate();
        const int excess = layout->totalMinimumSize().width() - boxLimit;
        if (excess > 0)
            label->setMinimumWidth(std::max(0, label->minimumWidth() - excess));
        // A short message must not make the box so narrow that the window
        // manager cuts its caption ("Q…4"): the label takes up the rest.
        const int shortBy = std::min(captionRoom(box), boxLimit) - layout->totalMinimumSize().width();
        if (shortBy > 0)
            label->setMinimumWidth(label->minimumWidth() + shortBy);
    }
}

void fitInputDialog(QInputDialog& dialog)
{
    const int caption = captionRoom(dialog);
    const int prompt = dialog.fontMetrics().horizontalAdvance(dialog.labelText()) + 60;
    const int width = std::min(std::max(caption, prompt), screenWidth(dialog) - 40);
    // The box takes its size from its layout, so the edit carries the width.
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setMinimumWidth(width - 2 * dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
}

void fitFileDialog(QFileDialog& dialog)
{
    const QRect screen = screenArea(dialog);
    dialog.resize(std::max(dialog.width(), std::min(860, screen.width() - 40)),
                  std::max(dialog.height(), std::min(520, screen.height() - 60)));
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        for (int i = 0; i < header->count(); ++i)
            header->setSectionResizeMode(i, i == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    QRect r(QPoint(), dialog.frameGeometry().size());
    const QWidget* over = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    r.moveCenter(over && over->isVisible() ? over->frameGeometry().center() : screen.center());
    dialog.move(r.topLeft());
}

namespace {

// A prompt waits for the user: over a command's busy cursor it shows the
// arrow while it asks, and leaves the busy cursor as it found it. The
// progress window, which stays on top of every window, steps aside meanwhile.
class ArrowWhileAsking {
public:
    ArrowWhileAsking() : busy_(QGuiApplication::overrideCursor() != nullptr)
    {
        if (busy_)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileAsking()
    {
        if (busy_)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowWhileAsking(const ArrowWhileAsking&) = delete;
    ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

private:
    WaitWindowAside aside_;
    bool busy_;
};

}  // namespace

QtPrompts::QtPrompts() : saveFolder_(documentsFolder()) {}

void QtPrompts::setOpenFolder(const QString& folder) { openFolder_ = existingFolder(folder); }

void QtPrompts::setSaveFolder(const QString& folder)
{
    if (const QString existing = existingFolder(folder); !existing.isEmpty())
        saveFolder_ = existing;
}

void QtPrompts::message(const QString& text, platform::MessageIcon icon)
{
    QMessageBox box(icon == platform::MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, title(), text,
                    QMessageBox::Ok, dialogParent());
    fitMessageBox(box);
    ArrowWhileAsking arrow;
    box.exec();
}

bool QtPrompts::messageOffering(const QString& text, const QString& button)
{
    QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::Ok, dialogParent());
    QPushButton* offered = box.addButton(button, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    fitMessageBox(box);
    ArrowWhileAsking arrow;
    box.exec();
    return box.clickedButton() == offered;
}

bool QtPrompts::confirm(const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok | QMessageBox::Cancel, dialogParent());
    fitMessageBox(box);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    ArrowWhileAsking arrow;
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> QtPrompts::input(const QString& caption, const QString& prompt, const QString& text)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(text);
    dialog.setTextEchoMode(QLineEdit::Normal);
    fitInputDialog(dialog);
    ArrowWhileAsking arrow;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> QtPrompts::openFile(const QString& filter)
{
    QFileDialog dialog(dialogParent(), QString(), existingFolder(openFolder_), toQtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    FileDialogFitter fitter;
    dialog.installEventFilter(&fitter);
    ArrowWhileAsking arrow;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    openFolder_ = QFileInfo(path).absolutePath();
    return path;
}

std::optional<QString> QtPrompts::chooseFolder(const QString& caption, const QString& startFolder,
                                               const QString& filter)
{
    // Qt's own dialog, so that it speaks Chinese with the program's
    // translations whatever the desktop's dialog would, and shows the files
    // of the filter beside the folders (a desktop's folder chooser shows none).
    QFileDialog dialog(dialogParent(), caption, existingFolder(startFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!filter.isEmpty())
        dialog.setNameFilters(toQtFileFilter(filter).split(QStringLiteral(";;")));
    FileDialogFitter fitter;
    dialog.installEventFilter(&fitter);
    ArrowWhileAsking arrow;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<platform::Prompts::SaveChoice> QtPrompts::saveFileChoice(const QString& filter, int initialFilter)
{
    const QStringList filters = toQtFileFilter(filter).split(QStringLiteral(";;"));
    // The export names its workbook after the chosen name and refuses one
    // that exists, so the dialog asks nothing about replacing a file.
    QFileDialog dialog(dialogParent(), QString(), existingFolder(saveFolder_));
    dialog.setNameFilters(filters);
    if (initialFilter > 0 && initialFilter < filters.size())
        dialog.selectNameFilter(filters[initialFilter]);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    FileDialogFitter fitter;
    dialog.installEventFilter(&fitter);
    ArrowWhileAsking arrow;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    saveFolder_ = QFileInfo(path).absolutePath();
    return SaveChoice{path, std::max<int>(0, int(filters.indexOf(dialog.selectedNameFilter())))};
}

std::optional<QString> QtPrompts::saveFile(const QString& filter)
{
    const std::optional<SaveChoice> choice = saveFileChoice(filter);
    if (!choice)
        return std::nullopt;
    return choice->path;
}

}  // namespace app
