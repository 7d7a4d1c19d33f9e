#include "domino/installation.h"
#include "domino/dominointerface.h"
#include "domino/dominoobjects.h"
#include "domino/notesini.h"
#include "domino/settings.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/userfolders.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace domino {

namespace {

const QString kDominoKey = QStringLiteral("\\SOFTWARE\\Lotus\\Domino");

QString registrationKey()
{
    return QStringLiteral("\\SOFTWARE\\Classes\\CLSID\\") + QString::fromLatin1(kNotesSessionClsid)
           + QStringLiteral("\\InprocServer32");
}

QString componentFile(const Installation& inst)
{
    return inst.componentDir + u'/' + QString::fromLatin1(kComponentFileName);
}

void writeNewFile(const QString& path, const QByteArray& bytes)
{
    QString why;
    if (!platform::writeFileAtomically(path, bytes, -1, false, &why))
        throw platform::Error(QStringLiteral("无法创建文件%1：%2").arg(path, why));
}

// A hive with the component's registration only: the Domino key, which the
// probes take for an installation, comes with the data directory.
QByteArray defaultHive(const Installation& inst)
{
    QString file = componentFile(inst);
    file.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    return (QStringLiteral(
                "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\")
            + QString::fromLatin1(kNotesSessionClsid) + QStringLiteral("]\r\n@=\"Lotus Notes Session\"\r\n\r\n")
            + QStringLiteral("[HKEY_LOCAL_MACHINE") + registrationKey() + QStringLiteral("]\r\n@=\"") + file
            + QStringLiteral("\"\r\n"))
        .toUtf8();
}

// The local server answers to this machine's name, which the connection
// dialog offers by default.
QByteArray defaultNotesIni()
{
    return (QStringLiteral("[Notes]\nDirectory=\nServerName=") + LocalHostName() + QStringLiteral("\nKitType=2\n"))
        .toUtf8();
}

void writeValue(platform::Registry& hive, const QString& key, const QString& name, const QString& value,
                const QString& hivePath)
{
    std::unique_ptr<platform::RegistryKey> k = hive.openKey(key, platform::KeyAccess::ReadWrite);
    if (!k)
        k = hive.createKey(key);
    if (!k || (k->readString(name) != value && !k->writeString(name, value)))
        throw platform::Error(QStringLiteral("无法写入注册表文件%1").arg(hivePath));
}

}  // namespace

Installation locateInstallation(const QString& programDir)
{
    Installation inst;
    inst.programDir = QDir::cleanPath(programDir);
    const QString beside = inst.programDir + QStringLiteral("/hklm.reg");
    if (QFileInfo::exists(beside)) {
        // The build tree: cmake wrote the hive and notes.ini for the sample.
        inst.buildTree = true;
        inst.hive = beside;
        inst.componentDir = inst.programDir + QStringLiteral("/domino");
        inst.notesIni = inst.componentDir + QStringLiteral("/notes.ini");
        inst.sampleData = QDir::cleanPath(inst.programDir + QStringLiteral("/../sample/data"));
    } else {
        const QString prefix = QDir::cleanPath(inst.programDir + QStringLiteral("/.."));
        const QString config = platform::userConfigFolder();
        inst.hive = config + QStringLiteral("/hklm.reg");
        inst.notesIni = config + QStringLiteral("/notes.ini");
        inst.componentDir = prefix + QStringLiteral("/lib/quillet");
        inst.sampleData = prefix + QStringLiteral("/share/quillet/sample");
    }
    inst.settingsFolder = platform::userConfigFolder();
    return inst;
}

void prepareInstallation(const Installation& inst)
{
    if (inst.buildTree)
        return;
    platform::makePrivateFolder(QFileInfo(inst.hive).absolutePath());
    if (!QFileInfo::exists(inst.hive))
        writeNewFile(inst.hive, defaultHive(inst));
    if (!QFileInfo::exists(inst.notesIni))
        writeNewFile(inst.notesIni, defaultNotesIni());
    std::unique_ptr<platform::Registry> hive = platform::openHiveFile(inst.hive);
    // A program that moved (another prefix, a new package) registers itself
    // where it is now; a registration naming a component that is there stays.
    auto registered = hive->openKey(registrationKey(), platform::KeyAccess::Read);
    const QString file = registered ? registered->readString(QString()).value_or(QString()) : QString();
    if (!QFileInfo(file).isFile())
        writeValue(*hive, registrationKey(), QString(), componentFile(inst), inst.hive);
    const QString data = dataDirectory(inst);
    if (!data.isEmpty()) {
        writeValue(*hive, kDominoKey, QStringLiteral("Path"), inst.componentDir, inst.hive);
        writeValue(*hive, kDominoKey, QStringLiteral("DataPath"), data, inst.hive);
    }
}

QString dataDirectory(const Installation& inst)
{
    QString dir = readNotesIni(inst.notesIni).value(QStringLiteral("directory"));
    if (dir.isEmpty())
        return {};
    dir.replace(u'\\', u'/');
    return QDir::cleanPath(QFileInfo(inst.notesIni).absoluteDir().absoluteFilePath(dir));
}

void setDataDirectory(const Installation& inst, const QString& directory)
{
    const QString dir = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    if (!writeNotesIniValue(inst.notesIni, QStringLiteral("Directory"), dir))
        throw platform::Error(QStringLiteral("无法写入%1").arg(inst.notesIni));
    std::unique_ptr<platform::Registry> hive = platform::openHiveFile(inst.hive);
    writeValue(*hive, kDominoKey, QStringLiteral("Path"), inst.componentDir, inst.hive);
    writeValue(*hive, kDominoKey, QStringLiteral("DataPath"), dir, inst.hive);
}

}  // namespace domino
