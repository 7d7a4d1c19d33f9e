#include "engine/people.h"
#include "engine/config.h"
#include "engine/dbcache.h"
#include "engine/session.h"
#include "platform/error.h"
#include "platform/files.h"
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace engine {

namespace {

constexpr int kIterations = 100000;

bool isPerson(const Database& db, uint32_t note)
{
    for (const char* item : {"Form", "Type"})
        if (const ItemRecord* r = db.findItem(note, QString::fromLatin1(item)))
            for (const domino::NotesValue& v : db.itemValues(*r))
                if (v.toText().compare(QLatin1String("Person"), Qt::CaseInsensitive) == 0)
                    return true;
    return false;
}

bool nameMatches(const QString& stored, const QString& wanted)
{
    const QString s = stored.trimmed();
    if (s.isEmpty())
        return false;
    return s.compare(wanted, Qt::CaseInsensitive) == 0
           || abbreviatedName(s).compare(abbreviatedName(wanted), Qt::CaseInsensitive) == 0
           || commonName(s).compare(wanted, Qt::CaseInsensitive) == 0;
}

QString xmlText(QString text)
{
    return text.replace(u'&', QLatin1String("&amp;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'>', QLatin1String("&gt;"))
        .replace(u'\'', QLatin1String("&apos;"))
        .replace(u'"', QLatin1String("&quot;"));
}

QString randomHex(int bytes)
{
    QByteArray b(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(b.begin(), b.end());
    return QString::fromLatin1(b.toHex().toUpper());
}

QString personDocument(const NewPerson& p, uint32_t noteId)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    QString names = QStringLiteral("<text>") + xmlText(p.fullName) + QStringLiteral("</text>");
    if (!p.shortName.isEmpty())
        names += QStringLiteral("<text>") + xmlText(p.shortName) + QStringLiteral("</text>");
    QString doc = QStringLiteral("<document form='Person'>\n<noteinfo noteid='%1' unid='%2' sequence='1'/>\n")
                      .arg(QString::number(noteId, 16), randomHex(16));
    doc += QStringLiteral("<item name='Type'><text>Person</text></item>\n");
    doc += QStringLiteral("<item name='FullName' names='true'><textlist>") + names
           + QStringLiteral("</textlist></item>\n");
    if (!p.shortName.isEmpty())
        doc += QStringLiteral("<item name='ShortName'><text>") + xmlText(p.shortName)
               + QStringLiteral("</text></item>\n");
    doc += QStringLiteral("<item name='HTTPPassword' summary='true'><text>")
           + hashPassword(p.password, salt, kIterations) + QStringLiteral("</text></item>\n</document>\n");
    return doc;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw platform::Error(QStringLiteral("无法读取名称库%1：%2").arg(path, f.errorString()));
    return f.readAll();
}

}  // namespace

std::optional<uint32_t> findPerson(const Database& names, const QString& userName)
{
    const QString wanted = userName.trimmed();
    for (uint32_t n = 0; n < names.notes.size(); ++n) {
        if (!isPerson(names, n))
            continue;
        for (const char* item : {"FullName", "ShortName"})
            if (const ItemRecord* r = names.findItem(n, QString::fromLatin1(item)))
                for (const domino::NotesValue& v : names.itemValues(*r))
                    if (nameMatches(v.toText(), wanted))
                        return n;
    }
    return std::nullopt;
}

void addPerson(const QString& path, const NewPerson& person)
{
    if (person.fullName.trimmed().isEmpty())
        throw platform::Error(QStringLiteral("没有给出用户名"));
    if (person.password.isEmpty())
        throw platform::Error(QStringLiteral("没有给出用户%1的密码").arg(person.fullName));
    QByteArray bytes;
    uint32_t noteId = 0x8F6;
    if (QFileInfo::exists(path)) {
        const DatabasePtr names = openDatabaseFile(QFileInfo(path).absoluteFilePath());
        for (const QString& name : {person.fullName, person.shortName})
            if (!name.isEmpty() && findPerson(*names, name))
                throw platform::Error(QStringLiteral("名称库%1中已有用户\"%2\"").arg(path, name));
        for (const NoteRecord& note : names->notes)
            noteId = std::max(noteId, note.noteId + 4);
        bytes = readAll(path);
    } else {
        bytes = "<?xml version='1.0' encoding='utf-8'?>\n"
                "<database xmlns='http://www.lotus.com/dxl' version='8.5' path='names.nsf' title='通讯录'>\n"
                "</database>\n";
    }
    const qsizetype end = bytes.lastIndexOf("</database>");
    if (end < 0)
        throw platform::Error(QStringLiteral("名称库%1不是DXL格式的数据库(没有</database>)，无法添加用户").arg(path));
    bytes.insert(end, personDocument(person, noteId).toUtf8());
    QString why;
    if (!platform::writeFileAtomically(path, bytes, -1, false, &why))
        throw platform::Error(QStringLiteral("无法写入名称库%1：%2").arg(path, why));
}

}  // namespace engine
