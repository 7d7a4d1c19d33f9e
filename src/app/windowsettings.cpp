#include "app/windowsettings.h"
#include "platform/userfolders.h"
#include "xls/workbookformats.h"
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>

namespace app {
namespace {

// Views are many and their names may hold any character: each is kept under
// a digest of what names it.
QString viewKey(const QString& view)
{
    return QStringLiteral("columns/")
           + QString::fromLatin1(QCryptographicHash::hash(view.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Views remembered at most; the oldest give way.
constexpr int kKeptViews = 200;

}  // namespace

WindowSettings::WindowSettings(const QString& file)
{
    if (file.isEmpty())
        return;
    // The user's settings folder, private as the connection settings beside
    // it; a folder that cannot be made leaves the settings in memory.
    try {
        platform::makePrivateFolder(QFileInfo(file).absolutePath());
    } catch (const std::exception&) {
    }
    settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

WindowSettings::~WindowSettings() = default;

QString WindowSettings::userFile() { return platform::userConfigFolder() + QStringLiteral("/window.ini"); }

QString WindowSettings::value(const QString& key) const
{
    return settings_ ? settings_->value(key).toString() : QString();
}

void WindowSettings::setValue(const QString& key, const QString& value)
{
    if (!settings_)
        return;
    settings_->setValue(key, value);
    settings_->sync();
}

QByteArray WindowSettings::geometry() const
{
    return QByteArray::fromBase64(value(QStringLiteral("window/geometry")).toLatin1());
}

void WindowSettings::setGeometry(const QByteArray& geometry)
{
    setValue(QStringLiteral("window/geometry"), QString::fromLatin1(geometry.toBase64()));
}

QList<int> WindowSettings::columnWidths(const QString& view) const
{
    QList<int> widths;
    const QStringList parts = value(viewKey(view)).split(u',', Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const int w = p.toInt(&ok);
        if (!ok || w < 0 || w > 10000)
            return {};  // not ours: forget it rather than show a broken list
        widths << w;
    }
    return widths;
}

void WindowSettings::setColumnWidths(const QString& view, const QList<int>& widths)
{
    if (!settings_)
        return;
    QStringList parts;
    for (int w : widths)
        parts << QString::number(w);
    const QString key = viewKey(view);
    // The order of use, newest last, decides which views are forgotten.
    QStringList order = settings_->value(QStringLiteral("columns/order")).toStringList();
    order.removeAll(key);
    order << key;
    while (order.size() > kKeptViews)
        settings_->remove(order.takeFirst());
    settings_->setValue(QStringLiteral("columns/order"), order);
    setValue(key, parts.join(u','));
}

int WindowSettings::exportFilter() const
{
    // A filter the save dialog does not have (another version's) is the first.
    bool ok = false;
    const int filter = value(QStringLiteral("export/filter")).toInt(&ok);
    return ok && filter >= 0 && size_t(filter) < xls::workbookFormats().size() ? filter : 0;
}

void WindowSettings::setExportFilter(int filter) { setValue(QStringLiteral("export/filter"), QString::number(filter)); }

QString WindowSettings::openFolder() const { return value(QStringLiteral("folders/open")); }
void WindowSettings::setOpenFolder(const QString& folder) { setValue(QStringLiteral("folders/open"), folder); }
QString WindowSettings::saveFolder() const { return value(QStringLiteral("folders/save")); }
void WindowSettings::setSaveFolder(const QString& folder) { setValue(QStringLiteral("folders/save"), folder); }

}  // namespace app
