#include "app/listview.h"
#include "browse/texts.h"
#include "browse/viewsearch.h"
#include <QAbstractTableModel>
#include <algorithm>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <optional>
#include <vector>

// Items live in plain vectors: a page of a hundred documents with a dozen
// columns is filled in one batch, and the views are told once, at its end.
class TListModel : public QAbstractTableModel {
public:
    struct Column {
        QString caption;
        int width = 0;
        bool ascending = false;  // may be re-sorted by a click on its header
        bool descending = false;
    };
    struct Item {
        QString caption;
        int image = -1;
        QStringList sub;
        std::optional<QString> name;
        int added = 0;           // its place in the order of adding
        QList<QByteArray> keys;  // sort keys, by column
    };

    // The list widget drives the change notifications itself.
    using QAbstractItemModel::beginInsertColumns;
    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endInsertColumns;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endResetModel;

    std::vector<Column> columns;
    std::vector<Item> items;
    const QString empty;
    QList<QIcon> images;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(items.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : std::max<int>(1, int(columns.size()));
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(items.size()))
            return {};
        const Item& item = items[std::size_t(index.row())];
        const int col = index.column();
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            const QString& text = col == 0 ? item.caption : col - 1 < item.sub.size() ? item.sub[col - 1] : empty;
            // A value of many thousand characters would give a tip as high as the screen.
            return role == Qt::ToolTipRole ? browse::excerpt(text) : text;
        }
        if (role == Qt::DecorationRole && col == 0 && item.image >= 0 && item.image < images.size())
            return images[item.image];
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && section >= 0 && section < int(columns.size())) {
            const Column& c = columns[std::size_t(section)];
            if (role == Qt::DisplayRole)
                return c.caption;
            if (role == Qt::ToolTipRole && (c.ascending || c.descending))
                return QStringLiteral("单击列标题，将本页按此列排序");
        }
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Changes are either told to the views at once or, inside a batch, by one
    // reset at its end.
    bool batching = false;
    void beginBatch()
    {
        batching = true;
        beginResetModel();
    }
    void endBatch()
    {
        endResetModel();
        batching = false;
    }
};

namespace {

// Cells of the report style, painted plainly: selection, icon, one line of
// text, grid lines. The style's full item painting costs several times as
// much per cell, and a page repaints a few hundred cells.
class ReportDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool gridLines = false;

    // All rows take the height the view asks of its first row. A page whose
    // first row is Latin text alone would then give the Chinese of later rows
    // (a taller fallback font) too little room: every row is as high as a
    // line of both.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem probe = option;
        initStyleOption(&probe, index);
        probe.text = QStringLiteral("Ag文档");
        probe.features |= QStyleOptionViewItem::HasDisplay;
        const QStyle* style = probe.widget ? probe.widget->style() : QApplication::style();
        size.setHeight(std::max(
            size.height(), style->sizeFromContents(QStyle::CT_ItemViewItem, &probe, QSize(), probe.widget).height()));
        return size;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        if (selected)
            painter->fillRect(r, option.palette.brush(group, QPalette::Highlight));
        QRect textRect = r.adjusted(3, 0, -3, 0);
        const QVariant decoration = index.data(Qt::DecorationRole);
        if (decoration.canConvert<QIcon>()) {
            const QIcon icon = decoration.value<QIcon>();
            const QSize is = option.decorationSize;
            const QRect iconRect(textRect.left(), r.top() + (r.height() - is.height()) / 2, is.width(), is.height());
            icon.paint(painter, iconRect);
            textRect.setLeft(iconRect.right() + 4);
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty() && textRect.width() > 0) {
            painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
            painter->setFont(option.font);
            const QString shown = option.fontMetrics.horizontalAdvance(text) <= textRect.width()
                                      ? text
                                      : option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width());
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
        if (gridLines) {
            painter->setPen(option.palette.color(QPalette::Mid));
            painter->drawLine(r.bottomLeft(), r.bottomRight());
            painter->drawLine(r.topRight(), r.bottomRight());
        }
    }
};

// The report with whole-row selection. Its columns share the list's whole
// width, so with a vertical scroll bar the last one passes the edge; a click
// on it would scroll the page sideways and cut the document IDs off at the
// left. The row is shown, the sideways position stays where the user put it.
class ReportView : public QTreeView {
public:
    using QTreeView::QTreeView;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        if (selectionBehavior() != SelectRows) {
            QTreeView::scrollTo(index, hint);
            return;
        }
        const int x = horizontalScrollBar()->value();
        QTreeView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(x);
    }
};

}  // namespace

TListView::TListView(QWidget* parent) : QWidget(parent), model_(new TListModel)
{
    model_->setParent(this);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    iconView_ = new QListView(this);
    iconView_->setObjectName(QStringLiteral("ListView1Icons"));
    iconView_->setViewMode(QListView::IconMode);
    iconView_->setMovement(QListView::Static);
    iconView_->setResizeMode(QListView::Adjust);
    iconView_->setFlow(QListView::LeftToRight);
    iconView_->setWrapping(true);
    iconView_->setWordWrap(true);
    iconView_->setIconSize(QSize(16, 16));
    iconView_->setGridSize(QSize(96, 52));
    iconView_->setUniformItemSizes(false);
    iconView_->setModel(model_);

    reportView_ = new ReportView(this);
    reportView_->setObjectName(QStringLiteral("ListView1Report"));
    reportView_->setRootIsDecorated(false);
    reportView_->setItemsExpandable(false);
    reportView_->setUniformRowHeights(true);
    reportView_->setAllColumnsShowFocus(true);
    reportView_->setSortingEnabled(false);
    reportView_->setIconSize(QSize(16, 16));
    reportView_->header()->setStretchLastSection(false);
    reportView_->header()->setSectionsMovable(false);
    reportView_->header()->setSectionsClickable(true);
    connect(reportView_->header(), &QHeaderView::sectionClicked, this, &TListView::clickColumnHeader);
    reportView_->setItemDelegate(new ReportDelegate(reportView_));
    reportView_->setModel(model_);
    // A width the user drags is the column's own from then on: a batch's end
    // puts the kept widths back.
    connect(reportView_->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (applyingWidths_ || model_->batching || section < 0 || section >= columnCount())
            return;
        if (model_->columns[std::size_t(section)].width == size)
            return;
        model_->columns[std::size_t(section)].width = size;
        Q_EMIT columnsResized();
    });
    // One selection for both styles.
    iconView_->setSelectionModel(reportView_->selectionModel());

    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(iconView_), static_cast<QAbstractItemView*>(reportView_)}) {
        v->setFrameShape(QFrame::NoFrame);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setTextElideMode(Qt::ElideRight);
        v->viewport()->installEventFilter(this);
        v->installEventFilter(this);
        // The menu colour as background.
        QPalette pal = v->palette();
        pal.setColor(QPalette::Base, QApplication::palette("QMenu").color(QPalette::Window));
        v->setPalette(pal);
        stack_->addWidget(v);
    }
    setRowSelect(false);
    stack_->setCurrentWidget(iconView_);
}

TListView::~TListView() = default;

void TListView::setImages(QList<QIcon> images) { model_->images = std::move(images); }

void TListView::setViewStyle(TViewStyle style)
{
    if (style == style_)
        return;
    style_ = style;
    stack_->setCurrentWidget(currentView());
}

QAbstractItemView* TListView::currentView() const
{
    return style_ == vsIcon ? static_cast<QAbstractItemView*>(iconView_) : static_cast<QAbstractItemView*>(reportView_);
}

void TListView::setRowSelect(bool on)
{
    rowSelect_ = on;
    reportView_->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TListView::setGridLines(bool on)
{
    gridLines_ = on;
    static_cast<ReportDelegate*>(reportView_->itemDelegate())->gridLines = on;
    reportView_->viewport()->update();
}

void TListView::clearColumns()
{
    if (model_->columns.empty())
        return;
    if (!model_->batching)
        model_->beginResetModel();
    model_->columns.clear();
    if (!model_->batching)
        model_->endResetModel();
}

void TListView::addColumn(const QString& caption, int width)
{
    const int before = model_->columnCount();
    const bool grows = !model_->columns.empty();  // the first column exists as a placeholder
    if (!model_->batching && grows)
        model_->beginInsertColumns({}, before, before);
    model_->columns.push_back({caption, width});
    if (!model_->batching) {
        if (grows)
            model_->endInsertColumns();
        else
            Q_EMIT model_->headerDataChanged(Qt::Horizontal, 0, 0);
        applyColumnWidths();
    }
}

int TListView::columnCount() const { return int(model_->columns.size()); }

QString TListView::columnCaption(int column) const
{
    return column >= 0 && column < columnCount() ? model_->columns[std::size_t(column)].caption : QString();
}

int TListView::columnWidth(int column) const
{
    return column >= 0 && column < columnCount() ? model_->columns[std::size_t(column)].width : 0;
}

QList<int> TListView::columnWidths() const
{
    QList<int> widths;
    for (const TListModel::Column& c : model_->columns)
        widths << c.width;
    return widths;
}

void TListView::setColumnWidths(const QList<int>& widths)
{
    for (int i = 0; i < columnCount() && i < widths.size(); ++i)
        model_->columns[std::size_t(i)].width = std::max(0, widths[i]);
    if (!model_->batching)
        applyColumnWidths();
}

int TListView::textWidth(const QFontMetrics& fm, const QString& text) const
{
    constexpr qsizetype kMeasured = 300;  // characters: more than any column shows
    QString line = text.left(kMeasured);
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    return fm.horizontalAdvance(line);
}

void TListView::fitColumns(int minimum, int maximum)
{
    if (model_->columns.empty())
        return;
    const QFontMetrics cells = reportView_->fontMetrics();
    const QFontMetrics titles = reportView_->header()->fontMetrics();
    // The cell's margins as the delegate paints them, the header's a little wider.
    const int cellPadding = 6 + 8;
    const int titlePadding = 2 * reportView_->style()->pixelMetric(QStyle::PM_HeaderMargin) + 12;
    int total = 0;
    for (std::size_t c = 0; c < model_->columns.size(); ++c) {
        int need = textWidth(titles, model_->columns[c].caption) + titlePadding;
        for (const TListModel::Item& item : model_->items) {
            const QString& text = c == 0                         ? item.caption
                                  : int(c) - 1 < item.sub.size() ? item.sub[int(c) - 1]
                                                                 : QString();
            need = std::max(need, textWidth(cells, text) + cellPadding);
        }
        model_->columns[c].width = std::clamp(need, minimum, std::max(minimum, maximum));
        total += model_->columns[c].width;
    }
    // No empty band at the right: the columns after the ID share it, all but
    // the room of a vertical scroll bar (the report may not be laid out yet).
    const int room = width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, reportView_);
    const std::size_t sharing = model_->columns.size() > 1 ? model_->columns.size() - 1 : 1;
    if (total < room) {
        const int extra = (room - total) / int(sharing);
        for (std::size_t c = model_->columns.size() - sharing; c < model_->columns.size(); ++c)
            model_->columns[c].width += extra;
        model_->columns.back().width += (room - total) % int(sharing);
    }
    if (!model_->batching)
        applyColumnWidths();
}

void TListView::applyColumnWidths()
{
    applyingWidths_ = true;
    for (int i = 0; i < columnCount(); ++i)
        reportView_->setColumnWidth(i, model_->columns[std::size_t(i)].width);
    applyingWidths_ = false;
}

void TListView::clearItems()
{
    if (model_->items.empty())
        return;
    if (!model_->batching)
        model_->beginResetModel();
    model_->items.clear();
    if (!model_->batching) {
        model_->endResetModel();
        Q_EMIT arrangementChanged();
    }
}

int TListView::addItem(const QString& caption, int imageIndex)
{
    const int row = int(model_->items.size());
    if (!model_->batching)
        model_->beginInsertRows({}, row, row);
    model_->items.push_back({caption, imageIndex, {}, {}, row, {}});
    if (!model_->batching) {
        model_->endInsertRows();
        if (!filter_.isEmpty())
            applyRowFilter();
    }
    return row;
}

void TListView::addSubItem(int item, const QString& text)
{
    if (item < 0 || item >= itemCount())
        return;
    QStringList& sub = model_->items[std::size_t(item)].sub;
    sub.append(text);
    if (!model_->batching) {
        const QModelIndex cell = model_->index(item, int(sub.size()));
        if (cell.isValid())
            Q_EMIT model_->dataChanged(cell, cell);
        if (!filter_.isEmpty())
            applyRowFilter();
    }
}

int TListView::itemCount() const { return int(model_->items.size()); }

QString TListView::itemCaption(int item) const
{
    return item >= 0 && item < itemCount() ? model_->items[std::size_t(item)].caption : QString();
}

int TListView::itemImageIndex(int item) const
{
    return item >= 0 && item < itemCount() ? model_->items[std::size_t(item)].image : -1;
}

QStringList TListView::subItems(int item) const
{
    return item >= 0 && item < itemCount() ? model_->items[std::size_t(item)].sub : QStringList();
}

QString TListView::subItemText(int item, int index) const
{
    const QStringList sub = subItems(item);
    return index >= 0 && index < sub.size() ? sub[index] : QString();
}

void TListView::setItemName(int item, const QString& name)
{
    if (item >= 0 && item < itemCount())
        model_->items[std::size_t(item)].name = name;
}

QString TListView::itemName(int item) const
{
    if (item < 0 || item >= itemCount())
        return {};
    const TListModel::Item& it = model_->items[std::size_t(item)];
    return it.name ? *it.name : it.caption;
}

void TListView::scrollToFirst()
{
    QItemSelectionModel* sel = reportView_->selectionModel();
    sel->clearSelection();
    sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(iconView_), static_cast<QAbstractItemView*>(reportView_)}) {
        v->scrollToTop();
        v->horizontalScrollBar()->setValue(0);
    }
}

int TListView::selectedIndex() const
{
    const QModelIndexList rows = reportView_->selectionModel()->selectedIndexes();
    int best = -1;
    for (const QModelIndex& i : rows)
        if (best < 0 || i.row() < best)
            best = i.row();
    return best;
}

int TListView::selectedCount() const
{
    QList<int> rows;
    for (const QModelIndex& i : reportView_->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row()))
            rows.append(i.row());
    return int(rows.size());
}

QString TListView::selectedCaption() const { return itemCaption(selectedIndex()); }

void TListView::selectItem(int item)
{
    QItemSelectionModel* sel = reportView_->selectionModel();
    if (item < 0 || item >= itemCount()) {
        sel->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(item, 0);
    sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TListView::setColumnSortable(int column, bool ascending, bool descending)
{
    if (column < 0 || column >= columnCount())
        return;
    model_->columns[std::size_t(column)].ascending = ascending;
    model_->columns[std::size_t(column)].descending = descending;
}

bool TListView::columnSortable(int column) const
{
    return column >= 0 && column < columnCount()
           && (model_->columns[std::size_t(column)].ascending || model_->columns[std::size_t(column)].descending);
}

void TListView::setItemSortKeys(int item, const QList<QByteArray>& keys)
{
    if (item >= 0 && item < itemCount())
        model_->items[std::size_t(item)].keys = keys;
}

void TListView::sortByColumn(int column, Qt::SortOrder order)
{
    sortColumn_ = columnSortable(column) ? column : -1;
    sortOrder_ = order;
    if (!model_->batching)
        arrange();
}

void TListView::clearSort() { sortByColumn(-1, Qt::AscendingOrder); }

void TListView::clickColumnHeader(int column)
{
    if (!columnSortable(column) || model_->batching)
        return;
    const TListModel::Column& c = model_->columns[std::size_t(column)];
    // The directions the column allows, ascending first, then the order of adding.
    std::vector<Qt::SortOrder> steps;
    if (c.ascending)
        steps.push_back(Qt::AscendingOrder);
    if (c.descending)
        steps.push_back(Qt::DescendingOrder);
    std::size_t next = 0;
    if (sortColumn_ == column) {
        const auto at = std::find(steps.begin(), steps.end(), sortOrder_);
        next = at == steps.end() ? 0 : std::size_t(at - steps.begin()) + 1;
    }
    if (next < steps.size())
        sortByColumn(column, steps[next]);
    else
        clearSort();
}

void TListView::arrange()
{
    if (sortColumn_ >= 0 && !columnSortable(sortColumn_))
        sortColumn_ = -1;
    const int selected = selectedIndex();
    const int selectedAdded = selected >= 0 ? model_->items[std::size_t(selected)].added : -1;
    const int column = sortColumn_;
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    model_->beginResetModel();
    std::stable_sort(model_->items.begin(), model_->items.end(),
                     [column, descending](const TListModel::Item& a, const TListModel::Item& b) {
                         if (column >= 0) {
                             const QByteArray& ka = a.keys.value(column);
                             const QByteArray& kb = b.keys.value(column);
                             // An item without a key (its values unread) goes last either way.
                             if (ka.isEmpty() != kb.isEmpty())
                                 return kb.isEmpty();
                             if (ka != kb)
                                 return descending ? kb < ka : ka < kb;
                         }
                         return a.added < b.added;
                     });
    model_->endResetModel();
    applyColumnWidths();
    QHeaderView* header = reportView_->header();
    header->setSortIndicatorShown(sortColumn_ >= 0);
    if (sortColumn_ >= 0)
        header->setSortIndicator(sortColumn_, sortOrder_);
    if (selectedAdded >= 0)
        for (int i = 0; i < itemCount(); ++i)
            if (model_->items[std::size_t(i)].added == selectedAdded) {
                selectItem(i);
                break;
            }
    applyRowFilter();
}

bool TListView::matchesFilter(int item) const
{
    if (filter_.isEmpty())
        return true;
    const TListModel::Item& it = model_->items[std::size_t(item)];
    return browse::anyContains(it.caption, it.sub, filter_);
}

void TListView::applyRowFilter()
{
    const int selected = selectedIndex();
    for (int i = 0; i < itemCount(); ++i) {
        const bool hide = !matchesFilter(i);
        reportView_->setRowHidden(i, QModelIndex(), hide);
        iconView_->setRowHidden(i, hide);
    }
    if (selected >= 0 && !matchesFilter(selected))
        selectItem(-1);
    Q_EMIT arrangementChanged();
}

void TListView::setRowFilter(const QString& filter)
{
    if (filter == filter_)
        return;
    filter_ = filter;
    if (!model_->batching)
        applyRowFilter();
}

bool TListView::itemShown(int item) const { return item >= 0 && item < itemCount() && matchesFilter(item); }

int TListView::shownItemCount() const
{
    int shown = 0;
    for (int i = 0; i < itemCount(); ++i)
        shown += matchesFilter(i) ? 1 : 0;
    return shown;
}

void TListView::BeginUpdate()
{
    if (updateDepth_++ > 0)
        return;
    setUpdatesEnabled(false);
    model_->beginBatch();
}

void TListView::EndUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    model_->endBatch();
    applyColumnWidths();
    // The sort holds for a new batch of items; the views forget hidden rows
    // when the model is reset.
    if (sortColumn_ >= 0)
        arrange();
    else
        applyRowFilter();
    setUpdatesEnabled(true);
    update();
}

bool TListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && (watched == iconView_->viewport() || watched == reportView_->viewport()))
        Q_EMIT OnDblClick();
    if (event->type() == QEvent::KeyPress && (watched == iconView_ || watched == reportView_)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Q_EMIT OnEnter();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
