/*
 * Builds an item tree from indented text and serves it to Qt views. An index carries a pointer to
 * its TreeItem, which getItem turns back into the item; an invalid index stands for the hidden
 * root, so top-level rows need no special case. Reads and edits pass through to the item, and
 * edits that succeed emit the matching change signal. The root's column count sets the width of
 * new rows, so the headers must be in place before rows are parsed or inserted.
 */
#include "tree_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QVector>

#include "tree_item.h"

QString treeFileText(const QByteArray &bytes) {
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

TreeModel *loadTreeModel() {
    const auto text = [](const char *source) {
        return QCoreApplication::translate("TreeModel", source);
    };
    const QStringList headers{text("Name"), text("Value"), text("Unit"),
                              text("Min"),  text("Max"),   text("Access")};
    // The path is relative, so it depends on the working directory at the time of the call.
    QFile file(QStringLiteral("./SimConnect/tree_profile.txt"));
    file.open(QIODevice::ReadOnly);
    // After a failed open, readAll gives an empty array, which leaves the tree without rows. The
    // model gets no QObject parent, so the caller takes ownership.
    return new TreeModel(headers, treeFileText(file.readAll()));
}

int treeParentRowOf(const QModelIndex &current) {
    const QModelIndex parent = current.parent();
    // A valid grandparent means the cell lies at the third level or deeper. A top-level cell
    // passes this test, but its invalid parent has row -1, so the last line still returns -1.
    if (current.model() == nullptr || parent.parent().isValid()) {
        return -1;
    }
    return parent.row();
}

QString treePositionText(const QModelIndex &current) {
    const char *source =
        current.parent().isValid() ? "Position: (%1,%2)" : "Position: (%1,%2) in top level";
    return QCoreApplication::translate("TreeModel", source)
        .arg(current.row())
        .arg(current.column());
}

void TreeModel::setChildValues(int topRow, const QStringList &values) {
    const QModelIndex parent = index(topRow, 0);
    // An invalid parent would mean the root in the loop below, and the values would overwrite the
    // top-level rows instead.
    if (!parent.isValid()) {
        return;
    }
    for (int row = 0; row < values.size(); ++row) {
        // For a row that doesn't exist, index() is invalid with column -1; setData then reaches
        // the root, which refuses that column, so nothing is written.
        setData(index(row, 1, parent), values.at(row), Qt::EditRole);
    }
}

TreeModel::TreeModel(const QStringList &headers, const QString &data, QObject *parent)
    : QAbstractItemModel(parent) {
    QVector<QVariant> rootData;
    for (const QString &header : headers) {
        rootData << header;
    }
    rootNode = new TreeItem(rootData, nullptr);
    setupModelData(data.split(QLatin1Char('\n')), rootNode);
}

TreeModel::~TreeModel() {
    delete rootNode;
}

TreeItem *TreeModel::getItem(const QModelIndex &index) const {
    if (index.isValid()) {
        if (auto *item = static_cast<TreeItem *>(index.internalPointer())) {
            return item;
        }
    }
    return rootNode;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const {
    // Only cells in column 0 have children, in line with parent(), which returns column 0 indexes.
    if (parent.isValid() && parent.column() != 0) {
        return QModelIndex();
    }
    TreeItem *child = getItem(parent)->child(row);
    return child != nullptr ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TreeModel::parent(const QModelIndex &index) const {
    if (!index.isValid()) {
        return QModelIndex();
    }
    TreeItem *parentItem = getItem(index)->parent();
    // Top-level rows report no parent, which keeps the root out of sight of the views.
    if (parentItem == nullptr || parentItem == rootNode) {
        return QModelIndex();
    }
    return createIndex(parentItem->childNumber(), 0, parentItem);
}

int TreeModel::rowCount(const QModelIndex &parent) const {
    return getItem(parent)->childCount();
}

int TreeModel::columnCount(const QModelIndex &) const {
    return rootNode->columnCount();
}

QVariant TreeModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return QVariant();
    }
    return getItem(index)->data(index.column());
}

bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole) {
        return false;
    }
    const bool stored = getItem(index)->setData(index.column(), value);
    if (stored) {
        // Views refresh on this signal, so it is sent only when the item took the value.
        emit dataChanged(index, index, {Qt::EditRole});
    }
    return stored;
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return rootNode->data(section);
    }
    return QVariant();
}

bool TreeModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                              int role) {
    if (role != Qt::EditRole || orientation != Qt::Horizontal) {
        return false;
    }
    const bool stored = rootNode->setData(section, value);
    if (stored) {
        emit headerDataChanged(orientation, section, section);
    }
    return stored;
}

bool TreeModel::insertRows(int position, int rows, const QModelIndex &parent) {
    TreeItem *item = getItem(parent);
    // Views must hear of the change before and after it happens. The last row is inclusive: 2 rows
    // at position 3 are announced as 3 to 4.
    beginInsertRows(parent, position, position + rows - 1);
    const bool done = item->insertChildren(position, rows, rootNode->columnCount());
    endInsertRows();
    return done;
}

bool TreeModel::insertColumns(int position, int columns, const QModelIndex &parent) {
    beginInsertColumns(parent, position, position + columns - 1);
    // Starting at the root changes the headers and all rows together, whichever parent is passed.
    const bool done = rootNode->insertColumns(position, columns);
    endInsertColumns();
    return done;
}

bool TreeModel::removeRows(int position, int rows, const QModelIndex &parent) {
    TreeItem *item = getItem(parent);
    beginRemoveRows(parent, position, position + rows - 1);
    const bool done = item->removeChildren(position, rows);
    endRemoveRows();
    return done;
}

bool TreeModel::removeColumns(int position, int columns, const QModelIndex &parent) {
    beginRemoveColumns(parent, position, position + columns - 1);
    const bool done = rootNode->removeColumns(position, columns);
    endRemoveColumns();
    // Rows without columns can't be shown, so the top-level rows go too, and their subtrees with
    // them.
    if (rootNode->columnCount() == 0) {
        removeRows(0, rowCount());
    }
    return done;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

void TreeModel::setupModelData(const QStringList &lines, TreeItem *parent) {
    // Two stacks that grow and shrink together: the last parent owns rows at the last indentation.
    // For indents 0, 4, 4, 0 the first row goes under the root, the next two under the first row,
    // and the fourth under the root again.
    QVector<TreeItem *> parents{parent};
    QVector<int> indentations{0};
    for (const QString &line : lines) {
        int position = 0;
        while (position < line.size() && line.at(position) == QLatin1Char(' ')) {
            ++position;
        }
        const QString rest = line.mid(position).trimmed();
        // A blank line leaves both stacks alone, so it doesn't end a nested group. Trimming also
        // drops the carriage return of Windows line ends.
        if (rest.isEmpty()) {
            continue;
        }
        // Dropping empty pieces moves later ones left: a name, two tabs and a unit put the unit in
        // column 1.
        const QStringList columns = rest.split(QLatin1Char('\t'), Qt::SkipEmptyParts);

        if (position > indentations.last()) {
            // Deeper than the last row: a child of the last row, if any.
            TreeItem *current = parents.last();
            // With no row above it, an indented first line stays under the root and its indent
            // isn't recorded.
            if (current->childCount() > 0) {
                parents << current->child(current->childCount() - 1);
                indentations << position;
            }
        } else {
            // Unwinds to the nearest level not deeper than this row; with levels 0 and 4, an
            // indent of 2 falls back to level 0. The size check keeps the root on the stack.
            while (position < indentations.last() && parents.size() > 1) {
                parents.pop_back();
                indentations.pop_back();
            }
        }

        TreeItem *owner = parents.last();
        // No insert signals are needed, because this runs only from the constructor, before a view
        // can be attached.
        owner->insertChildren(owner->childCount(), 1, rootNode->columnCount());
        TreeItem *row = owner->child(owner->childCount() - 1);
        for (int column = 0; column < columns.size(); ++column) {
            row->setData(column, columns.at(column));  // beyond the last column: dropped
        }
    }
}
