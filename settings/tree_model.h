// The parameter tree as an item model. The root item is never shown: its
// column values are the header texts and its children the top-level rows.
// Every item the model makes gets as many columns as the root has.
//
// The rows come from a text file, one row per line: the number of leading
// spaces (U+0020 only) nests the row, the rest, trimmed, holds up to six
// tab-separated columns (empty pieces dropped).
#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>

class TreeItem;
class TreeModel;

// Text of a tree file: its bytes up to the first NUL, decoded as UTF-8.
QString treeFileText(const QByteArray &bytes);

// The model of the run folder's tree file (SimConnect/tree_profile.txt)
// under the six column headers; a missing file gives the headers and no rows.
TreeModel *loadTreeModel();

// The top-level row whose record field a selected cell names: only a cell
// right under a top-level row names one; -1 for any other cell.
int treeParentRowOf(const QModelIndex &current);

// The status bar's text for the selected cell.
QString treePositionText(const QModelIndex &current);

class TreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    TreeModel(const QStringList &headers, const QString &data, QObject *parent = nullptr);
    ~TreeModel() override;

    // The item a valid index points to; the root otherwise.
    TreeItem *getItem(const QModelIndex &index) const;

    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    // Counts the children whatever the parent's column.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    bool insertRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int position, int columns,
                       const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int position, int columns,
                       const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Writes column 1 of the children of a top-level row. A row the file
    // does not provide is left alone, as is every child of a missing
    // top-level row.
    void setChildValues(int topRow, const QStringList &values);

private:
    void setupModelData(const QStringList &lines, TreeItem *parent);

    TreeItem *rootNode;
};
