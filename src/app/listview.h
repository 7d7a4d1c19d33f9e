#pragma once
// The list of the main window. It keeps one item model and shows it either as
// icons (a QListView in icon mode) or as a report with columns (a QTreeView),
// switched by the view style, with the small item API the handlers need:
// columns, items with an image and sub-items, the selection, batch updates.
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QWidget>

class QListView;
class QTreeView;
class QStackedLayout;
class QAbstractItemView;

enum class TViewStyle { vsIcon, vsReport };
inline constexpr TViewStyle vsIcon = TViewStyle::vsIcon;
inline constexpr TViewStyle vsReport = TViewStyle::vsReport;

class TListModel;

class TListView : public QWidget {
    Q_OBJECT
public:
    explicit TListView(QWidget* parent = nullptr);
    ~TListView() override;

    // Images shown beside item captions, by image index (-1: none).
    void setImages(QList<QIcon> images);

    TViewStyle ViewStyle() const { return style_; }
    void setViewStyle(TViewStyle style);

    // Whole-row selection and grid lines apply to the report style.
    bool RowSelect() const { return rowSelect_; }
    void setRowSelect(bool on);
    bool GridLines() const { return gridLines_; }
    void setGridLines(bool on);

    // Columns of the report style.
    void clearColumns();
    void addColumn(const QString& caption, int width);
    int columnCount() const;
    QString columnCaption(int column) const;
    int columnWidth(int column) const;
    QList<int> columnWidths() const;
    // Widths for the columns from the first on; extra widths are ignored.
    void setColumnWidths(const QList<int>& widths);
    // Each column as wide as its title and the texts of its rows need, from
    // minimum to maximum, an ID column included; where the list is wider
    // than they all, the columns after the first share what is left.
    void fitColumns(int minimum, int maximum);

    // Items. addItem returns the new item's index.
    void clearItems();
    int addItem(const QString& caption, int imageIndex = -1);
    void addSubItem(int item, const QString& text);
    int itemCount() const;
    QString itemCaption(int item) const;
    int itemImageIndex(int item) const;
    QStringList subItems(int item) const;
    // Empty when the item has no such sub-item.
    QString subItemText(int item, int index) const;
    // An item whose caption is a label for its name (a view without a name)
    // carries the name; itemName gives it, else the caption.
    void setItemName(int item, const QString& name);
    QString itemName(int item) const;

    // Selection (one item at a time).
    int selectedCount() const;
    int selectedIndex() const;        // -1 when none
    QString selectedCaption() const;  // empty when none
    void selectItem(int item);        // -1 clears the selection
    // Back to the first row with nothing selected, in both styles: what a
    // newly loaded page or list of views starts with.
    void scrollToFirst();

    // Only the items with a text (caption or sub-item) containing filter, in
    // any letter case, are shown; an empty filter shows them all. The filter
    // holds for the items added later too, until it is changed.
    void setRowFilter(const QString& filter);
    const QString& rowFilter() const { return filter_; }
    bool itemShown(int item) const;
    int shownItemCount() const;

    // Re-sorting by a click on a column's header, where the column allows it:
    // the items are put in the order of their keys for that column (compared
    // bytewise; an item without a key last), ascending or descending, equal
    // keys in the order they were added. A further click goes to the other
    // direction the column allows, then back to the order of adding. The
    // sort holds for the items of a later batch too, until clearSort().
    void setColumnSortable(int column, bool ascending, bool descending);
    bool columnSortable(int column) const;
    void setItemSortKeys(int item, const QList<QByteArray>& keys);  // one per column
    void sortByColumn(int column, Qt::SortOrder order);
    void clearSort();
    int sortColumn() const { return sortColumn_; }  // -1: the order of adding
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // What a click on the column's header does (as the user would).
    void clickColumnHeader(int column);

    // Batch updates nest; the list is repainted once, when the last one ends.
    void BeginUpdate();
    void EndUpdate();
    bool updating() const { return updateDepth_ > 0; }

    int Width() const { return width(); }

    // The widget showing the current style (for tests and focus).
    QAbstractItemView* currentView() const;
    QListView* iconView() const { return iconView_; }
    QTreeView* reportView() const { return reportView_; }

Q_SIGNALS:
    // A double click anywhere in the list, on an item or not.
    void OnDblClick();
    // Enter on the selected item.
    void OnEnter();
    // The user has changed a column's width.
    void columnsResized();
    // Which items are shown, or in which order, has changed.
    void arrangementChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColumnWidths();
    bool matchesFilter(int item) const;
    // Hides the items the filter leaves out; a hidden item is not left selected.
    void applyRowFilter();
    QString filter_;
    // Puts the items in the sort's order, or the order of adding.
    void arrange();
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // The texts' width as a cell paints them: one line, a long text measured
    // only as far as a column could show it.
    int textWidth(const QFontMetrics& fm, const QString& text) const;
    bool applyingWidths_ = false;

    TListModel* model_ = nullptr;
    QListView* iconView_ = nullptr;
    QTreeView* reportView_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    TViewStyle style_ = vsIcon;
    bool rowSelect_ = false;
    bool gridLines_ = false;
    int updateDepth_ = 0;
};
