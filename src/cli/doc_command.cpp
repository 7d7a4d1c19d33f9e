// quillet-cli doc DB DOCID: the document's items, one a line: the name, then
// every value in a field of its own (the window's detail shows the first).
#include "browse/documentrows.h"
#include "cli/commands.h"
#include "cli/output.h"

namespace cli {

int docCommand(const QStringList& argv)
{
    CommandLine cl(
        QStringLiteral("doc"), QStringLiteral("DB DOCID"),
        QStringLiteral("Lists a document's items, one a line: the item's name, then each of its values in a\n"
                       "field of its own (json: \"values\", a list); a date-time with the zone it was stored\n"
                       "with (+08:00, Z for UTC)."));
    addOutputFormatOption(cl);
    cl.addNote(namesNote());
    if (!cl.parse(argv))
        return 0;
    const QStringList args = cl.positional(2);
    domino::TNotesSession session;
    startSession(session, cl, args[0]);
    domino::TNotesDatabase db;
    db.ConnectTo(openDatabase(session, args[0]));
    domino::TNotesDocument doc;
    doc.ConnectTo(db.DocumentById(args[1]));
    const OutputFormat format = outputFormat(cl);
    for (const browse::DocumentItem& item : browse::documentItems(doc))
        writeNameAndValues(format, item.name, item.values);
    return 0;
}

}  // namespace cli
