#pragma once
// What the window remembers for the user between runs: its size and place,
// the list's column widths per view, the export's filter and the folders the
// dialogs last showed. A file of its own in the user's settings folder
// (window.ini), apart from the connection settings, and never beside the
// program. Nothing here is needed: a file that is missing or unreadable
// gives the defaults.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class QSettings;

namespace app {

class WindowSettings {
public:
    // file: the settings file; empty keeps everything in memory only.
    explicit WindowSettings(const QString& file);
    ~WindowSettings();
    WindowSettings(const WindowSettings&) = delete;
    WindowSettings& operator=(const WindowSettings&) = delete;

    // The file in the user's settings folder.
    static QString userFile();

    QByteArray geometry() const;
    void setGeometry(const QByteArray& geometry);

    // Widths of a view's columns (the ID column first); empty when none are
    // kept. view: what tells the view apart (server, database, view name).
    QList<int> columnWidths(const QString& view) const;
    void setColumnWidths(const QString& view, const QList<int>& widths);

    int exportFilter() const;
    void setExportFilter(int filter);

    QString openFolder() const;
    void setOpenFolder(const QString& folder);
    QString saveFolder() const;
    void setSaveFolder(const QString& folder);

private:
    QString value(const QString& key) const;
    void setValue(const QString& key, const QString& value);
    std::unique_ptr<QSettings> settings_;
};

}  // namespace app
