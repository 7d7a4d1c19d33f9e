#pragma once
// A page of view entries (.../collections/unid/{unid}?start=&count=).
#include "catalog.h"
#include "dasvalues.h"
#include <QByteArray>

namespace dasserver {

// The rows [start, start + count) of the view that exist. collectionPath is
// the path the client asked for, still encoded: each entry's @href extends it.
// A real server writes an empty column value as "" and a date-time as a UTC
// moment; the kinder shape leaves empty values out and keeps zones.
QByteArray entriesJson(const DatabaseEntry& entry, const FlatView& view, const QStringList& columnNames,
                       const QString& collectionPath, int start, int count, Shape shape = Shape::Real);

}  // namespace dasserver
