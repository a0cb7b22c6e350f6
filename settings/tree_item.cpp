/*
 * Holds one node of a tree of rows and frees its whole subtree when deleted, since the raw child
 * pointers are owned. Rows are created and destroyed through their parent, while column changes
 * start at one node and recurse down, so rows of equal width stay equal. A position outside the
 * current lists gives null, an invalid value or false and changes nothing.
 */
#include "tree_item.h"

TreeItem::TreeItem(const QVector<QVariant> &values, TreeItem *parent)
    : columnValues(values), parentNode(parent) {}

TreeItem::~TreeItem() {
    qDeleteAll(childList);
}

TreeItem *TreeItem::child(int number) const {
    if (number < 0 || number >= childList.size()) {
        return nullptr;
    }
    return childList.at(number);
}

int TreeItem::childCount() const {
    return childList.size();
}

int TreeItem::childNumber() const {
    if (parentNode == nullptr) {
        return 0;
    }
    // A linear search by pointer. The cast only matches the list's element type; the item isn't
    // changed.
    return parentNode->childList.indexOf(const_cast<TreeItem *>(this));
}

int TreeItem::columnCount() const {
    return columnValues.size();
}

QVariant TreeItem::data(int column) const {
    if (column < 0 || column >= columnValues.size()) {
        return QVariant();
    }
    return columnValues.at(column);
}

bool TreeItem::setData(int column, const QVariant &value) {
    if (column < 0 || column >= columnValues.size()) {
        return false;
    }
    columnValues[column] = value;
    return true;
}

TreeItem *TreeItem::parent() const {
    return parentNode;
}

bool TreeItem::insertChildren(int position, int count, int columns) {
    if (position < 0 || position > childList.size()) {
        return false;
    }
    for (int row = 0; row < count; ++row) {
        // Inserting at one fixed position pushes earlier new rows down, which is harmless because
        // they are all blank. A negative column count becomes 0.
        childList.insert(position, new TreeItem(QVector<QVariant>(qMax(0, columns)), this));
    }
    return true;
}

bool TreeItem::removeChildren(int position, int count) {
    if (position < 0 || position + count > childList.size()) {
        return false;
    }
    for (int row = 0; row < count; ++row) {
        // Each removal closes the gap, so the position stays put: two from position 1 of A B C D
        // takes B, then C.
        delete childList.takeAt(position);
    }
    return true;
}

bool TreeItem::insertColumns(int position, int columns) {
    if (position < 0 || position > columnValues.size()) {
        return false;
    }
    for (int column = 0; column < columns; ++column) {
        columnValues.insert(position, QVariant());
    }
    for (TreeItem *child : qAsConst(childList)) {
        child->insertColumns(position, columns);
    }
    return true;
}

bool TreeItem::removeColumns(int position, int columns) {
    if (position < 0 || position + columns > columnValues.size()) {
        return false;
    }
    for (int column = 0; column < columns; ++column) {
        columnValues.remove(position);
    }
    for (TreeItem *child : qAsConst(childList)) {
        child->removeColumns(position, columns);
    }
    return true;
}
