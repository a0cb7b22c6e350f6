// One row of the parameter tree: its column values, its children (owned) and
// its parent (not owned; null for the root).
#pragma once

#include <QVariant>
#include <QVector>

class TreeItem {
public:
    TreeItem(const QVector<QVariant> &values, TreeItem *parent);
    ~TreeItem();
    TreeItem(const TreeItem &) = delete;
    TreeItem &operator=(const TreeItem &) = delete;

    // Null when number is negative or not below childCount().
    TreeItem *child(int number) const;
    int childCount() const;
    // Position in the parent's child list (-1 when not there); 0 for the root.
    int childNumber() const;
    int columnCount() const;
    // Invalid outside 0 .. columnCount() - 1.
    QVariant data(int column) const;
    bool setData(int column, const QVariant &value);
    TreeItem *parent() const;

    // Inserts count new items with `columns` invalid values at position;
    // false when position is negative or above childCount().
    bool insertChildren(int position, int count, int columns);
    // Deletes count children from position on; false when position is
    // negative or position + count exceeds childCount().
    bool removeChildren(int position, int count);
    // Inserts or removes columns here and in every descendant.
    bool insertColumns(int position, int columns);
    bool removeColumns(int position, int columns);

private:
    QVector<TreeItem *> childList;
    QVector<QVariant> columnValues;
    TreeItem *parentNode;
};
