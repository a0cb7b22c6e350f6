// The parameter tree model: the rows a tree file gives, the item-model
// functions, and the items' refusals of positions and counts out of range.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include "tree_item.h"
#include "tree_model.h"

namespace {

// Parses small indented texts into a TreeModel and compares the result with compact strings, then
// drives the model and its TreeItem nodes through their editing calls. modelOf() turns file bytes
// into a model, and dump() walks that model recursively into one text, so a whole tree is checked
// by a single comparison. The Model fixture builds its own small tree for each test, which may
// therefore change it freely. The TreeItem tests work on bare items without a model. These six
// headers set the column count the tests expect.
const QStringList kHeaders{"Name", "Value", "Unit", "Min", "Max", "Access"};

// One item as its columns joined by "|" (trailing empty ones left out),
// followed by its children in parentheses; top-level rows joined by ";".
QString dump(const TreeModel &model, const QModelIndex &parent = QModelIndex()) {
    // An invalid value and an empty string both become empty text here, so the dump cannot tell
    // them apart; ColumnsTheLineDoesNotFillStayInvalid checks that difference.
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        QStringList columns;
        for (int column = 0; column < model.columnCount(); ++column) {
            columns << model.index(row, column, parent).data().toString();
        }
        // Only the end of the row is trimmed. An empty column between two filled ones stays and
        // shows as two bars in a row.
        while (!columns.isEmpty() && columns.last().isEmpty()) {
            columns.removeLast();
        }
        QString text = columns.join(QLatin1Char('|'));
        // The recursion has to go through column 0, because index() gives no children for a parent
        // in another column.
        const QModelIndex index = model.index(row, 0, parent);
        if (model.rowCount(index) > 0) {
            text += QLatin1Char('(') + dump(model, index) + QLatin1Char(')');
        }
        rows << text;
    }
    return rows.join(QLatin1Char(';'));
}

TreeModel modelOf(const QByteArray &file) {
    // The model is returned as an unnamed temporary, so it is built directly in the caller's
    // variable. A named local would not compile here, since QObject classes cannot be copied.
    return TreeModel(kHeaders, treeFileText(file));
}

}  // namespace

TEST(TreeFile, LinesGiveRowsAndColumns) {
    struct Case {
        const char *what;
        QByteArray file;
        const char *tree;
    };
    // Depth follows from comparing indents, not from a fixed step. In "A, 4 spaces B, 2 spaces C,
    // 2 spaces D", C is too shallow for B's level and lands beside A, and D, though indented like
    // C, becomes C's child. The NUL case passes its length of 10, because a plain literal would
    // end at the NUL before the model ever saw the rest.
    const Case cases[] = {
        {"two spaces nest under the line before", "Pitch\n  Speed\tx\tm/s", "Pitch(Speed|x|m/s)"},
        {"two tabs separate two columns", "A\t\tB", "A|B"},
        {"at most six columns", "1\t2\t3\t4\t5\t6\t7", "1|2|3|4|5|6"},
        {"tabs do not indent", "A\n\tB", "A;B"},
        {"a line of spaces is skipped", "A\n   \nB", "A;B"},
        {"empty lines are skipped", "A\n\n\nB", "A;B"},
        {"an indented first line is top level", "  First\n  Second", "First(Second)"},
        {"back to a level between two", "A\n    B\n  C\n  D", "A(B);C(D)"},
        {"three levels and back", "A\n  B\n    C\n  D\nE", "A(B(C);D);E"},
        {"CR LF line ends", "A\r\n  B\r\n", "A(B)"},
        {"white space around the columns", " \tA\tB \t\r", "A|B"},
        {"bytes after a NUL are ignored", QByteArray("A\n  B\0\n  C", 10), "A(B)"},
        {"UTF-8", "Kraft\t\xc3\xa4", "Kraft|\xc3\xa4"},
        {"nothing", "", ""},
    };
    for (const Case &c : cases) {
        const TreeModel model = modelOf(c.file);
        EXPECT_EQ(dump(model), QString::fromUtf8(c.tree)) << c.what;
        EXPECT_EQ(model.columnCount(), 6) << c.what;
    }
}

TEST(TreeFile, ColumnsTheLineDoesNotFillStayInvalid) {
    const TreeModel model = modelOf("Pitch\n  Speed\tx\tm/s");
    const QModelIndex speed = model.index(0, 0, model.index(0, 0));
    // The line fills columns 0 to 2, so 3 to 5 are the ones left over. They must give an invalid
    // QVariant, not an empty string.
    for (int column = 3; column < 6; ++column) {
        EXPECT_FALSE(model.index(0, column, model.index(0, 0)).data().isValid()) << column;
    }
    EXPECT_EQ(speed.data().toString(), "Speed");
}

class Model : public ::testing::Test {
protected:
    // Top level: System (row 0) and Pitch (row 1). Pitch holds a and b, and b holds deep, so there
    // is one item at a third level. The tests count on these row numbers.
    TreeModel model{kHeaders, "System\n  Version\tV 1.2.3\nPitch\n  a\t1\n  b\t2\n    deep\t3"};
    // Made anew on each call, so no index is kept across the insertions and removals. Row 1 stays
    // right because the tests change rows only below Pitch.
    QModelIndex pitch() const { return model.index(1, 0); }
};

TEST_F(Model, IndexAndParent) {
    EXPECT_TRUE(model.index(1, 0).isValid());
    EXPECT_FALSE(model.index(2, 0).isValid()) << "no such row";
    EXPECT_FALSE(model.index(-1, 0).isValid());
    EXPECT_FALSE(model.index(0, 0, model.index(1, 1)).isValid()) << "parent column not 0";
    const QModelIndex far = model.index(1, 9, pitch());
    EXPECT_TRUE(far.isValid()) << "the column is not checked";
    EXPECT_EQ(far.column(), 9);

    EXPECT_FALSE(model.parent(QModelIndex()).isValid());
    EXPECT_FALSE(model.parent(pitch()).isValid()) << "a top-level row";
    // Taken in column 2 on purpose: the parent must still come back as Pitch in column 0, or it
    // would not equal pitch().
    const QModelIndex b = model.index(1, 2, pitch());
    EXPECT_EQ(model.parent(b), pitch());
    const QModelIndex deep = model.index(0, 1, model.index(1, 0, pitch()));
    EXPECT_EQ(model.parent(deep).row(), 1);
    EXPECT_EQ(model.parent(deep).column(), 0);
    EXPECT_EQ(model.getItem(QModelIndex())->childCount(), 2) << "the root";
    EXPECT_EQ(model.getItem(pitch())->data(0).toString(), "Pitch");
}

TEST_F(Model, CountsWhateverTheParentsColumn) {
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowCount(pitch()), 2);
    // Unlike index(), rowCount() accepts a parent in column 3 and still counts Pitch's two
    // children.
    EXPECT_EQ(model.rowCount(model.index(1, 3)), 2);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.columnCount(pitch()), 6);
    EXPECT_EQ(model.columnCount(model.index(1, 1, pitch())), 6);
}

TEST_F(Model, DataAndHeadersByRole) {
    const QModelIndex value = model.index(0, 1, pitch());
    EXPECT_EQ(model.data(value, Qt::DisplayRole).toString(), "1");
    EXPECT_EQ(model.data(value, Qt::EditRole).toString(), "1");
    EXPECT_FALSE(model.data(value, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());
    // index() hands out a valid index for column 7, so data() itself has to refuse the column.
    EXPECT_FALSE(model.data(model.index(0, 7, pitch()), Qt::DisplayRole).isValid());

    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Value");
    EXPECT_FALSE(model.headerData(1, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::EditRole).isValid());
    EXPECT_FALSE(model.headerData(6, Qt::Horizontal, Qt::DisplayRole).isValid());
}

TEST_F(Model, SetDataOnlyWithTheEditRoleAndInsideTheColumns) {
    // The spy is connected before the refused calls, so that a signal sent by one of them would be
    // counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QModelIndex value = model.index(0, 1, pitch());
    EXPECT_FALSE(model.setData(value, "x", Qt::DisplayRole));
    // Column 6 is the first one past the end.
    EXPECT_FALSE(model.setData(model.index(0, 6, pitch()), "x", Qt::EditRole));
    EXPECT_FALSE(model.setData(QModelIndex(), "x", Qt::EditRole));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(value.data().toString(), "1");

    EXPECT_TRUE(model.setData(value, "7", Qt::EditRole));
    EXPECT_EQ(value.data().toString(), "7");
    ASSERT_EQ(changed.count(), 1);
    // Both corners are the same index: only the changed cell is announced, not its row.
    EXPECT_EQ(changed[0][0].toModelIndex(), value);
    EXPECT_EQ(changed[0][1].toModelIndex(), value);
    EXPECT_EQ(changed[0][2].value<QVector<int>>(), QVector<int>{Qt::EditRole});

    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    EXPECT_FALSE(model.setHeaderData(2, Qt::Vertical, "U", Qt::EditRole));
    EXPECT_FALSE(model.setHeaderData(2, Qt::Horizontal, "U", Qt::DisplayRole));
    EXPECT_FALSE(model.setHeaderData(6, Qt::Horizontal, "U", Qt::EditRole));
    EXPECT_EQ(header.count(), 0);
    EXPECT_TRUE(model.setHeaderData(2, Qt::Horizontal, "U", Qt::EditRole));
    // Written with the edit role, read back with the default display role: both reach the same
    // text.
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "U");
    ASSERT_EQ(header.count(), 1);
    EXPECT_EQ(header[0][1].toInt(), 2);
    EXPECT_EQ(header[0][2].toInt(), 2);
}

TEST_F(Model, FlagsMakeEveryCellEditable) {
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
    const Qt::ItemFlags flags = model.flags(model.index(0, 1, pitch()));
    EXPECT_TRUE(flags.testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(flags.testFlag(Qt::ItemIsSelectable));
    EXPECT_TRUE(flags.testFlag(Qt::ItemIsEnabled));
}

TEST_F(Model, RowsAndColumnsInsertedAndRemoved) {
    // The two new rows go in before b, which moves from row 1 to row 3. They come with all six
    // columns, though empty.
    EXPECT_TRUE(model.insertRows(1, 2, pitch()));
    EXPECT_EQ(model.rowCount(pitch()), 4);
    EXPECT_EQ(model.getItem(model.index(1, 0, pitch()))->columnCount(), 6);
    EXPECT_EQ(model.index(3, 0, pitch()).data().toString(), "b");
    EXPECT_TRUE(model.removeRows(1, 2, pitch()));
    EXPECT_EQ(dump(model), "System(Version|V 1.2.3);Pitch(a|1;b|2(deep|3))");

    // The new column goes in before Value at every level, so a's "1" moves from column 1 to column
    // 2.
    EXPECT_TRUE(model.insertColumns(1, 1));
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.getItem(model.index(1, 0, pitch()))->columnCount(), 7);
    EXPECT_EQ(model.index(0, 2, pitch()).data().toString(), "1");
    EXPECT_TRUE(model.removeColumns(1, 1));
    EXPECT_EQ(dump(model), "System(Version|V 1.2.3);Pitch(a|1;b|2(deep|3))");

    // Without columns there are no rows either.
    EXPECT_TRUE(model.removeColumns(0, 6));
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(TreeItem, RefusesPositionsAndCountsOutOfRange) {
    TreeItem root({"a", "b"}, nullptr);
    // The cases below are chosen around two children and two columns, so nothing after this makes
    // sense if it fails.
    ASSERT_TRUE(root.insertChildren(0, 2, 2));
    struct Case {
        const char *what;
        bool result;
        bool expected;
    };
    // All the calls run here, in order, while the array is filled; the loop only compares their
    // results. A count of zero or less is accepted as nothing to do, whereas a range such as
    // position 1 with count 2 reaches past the two children and is refused.
    const Case cases[] = {
        {"insert children at -1", root.insertChildren(-1, 1, 2), false},
        {"insert children past the end", root.insertChildren(3, 1, 2), false},
        {"remove children at -1", root.removeChildren(-1, 1), false},
        {"remove more children than there are", root.removeChildren(1, 2), false},
        {"remove no children", root.removeChildren(1, 0), true},
        {"remove a negative count", root.removeChildren(0, -1), true},
        {"insert columns at -1", root.insertColumns(-1, 1), false},
        {"insert columns past the end", root.insertColumns(3, 1), false},
        {"remove columns at -1", root.removeColumns(-1, 1), false},
        {"remove more columns than there are", root.removeColumns(1, 2), false},
        {"set data at -1", root.setData(-1, "x"), false},
        {"set data past the end", root.setData(2, "x"), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    // Nothing of the refused calls changed anything.
    EXPECT_EQ(root.childCount(), 2);
    EXPECT_EQ(root.columnCount(), 2);
    EXPECT_EQ(root.data(0).toString(), "a");
    EXPECT_EQ(root.data(1).toString(), "b");
    EXPECT_EQ(root.child(0)->columnCount(), 2);

    EXPECT_EQ(root.child(-1), nullptr);
    EXPECT_EQ(root.child(2), nullptr);
    EXPECT_FALSE(root.data(-1).isValid());
    EXPECT_FALSE(root.data(2).isValid());
}

TEST(TreeItem, KnowsItsPlace) {
    TreeItem root({}, nullptr);
    ASSERT_TRUE(root.insertChildren(0, 3, 1));
    // An item without a parent reports 0, which is also the number of a first child; only parent()
    // tells the two apart.
    EXPECT_EQ(root.childNumber(), 0);
    EXPECT_EQ(root.child(2)->childNumber(), 2);
    EXPECT_EQ(root.child(2)->parent(), &root);
    EXPECT_EQ(root.parent(), nullptr);
    TreeItem stray({}, &root);  // names a parent that does not list it
    EXPECT_EQ(stray.childNumber(), -1);

    // Columns go into every descendant.
    ASSERT_TRUE(root.child(0)->insertChildren(0, 1, 1));
    // The grandchild had one column and gets two more, giving 3. Removing the same two brings it
    // back to 1.
    ASSERT_TRUE(root.insertColumns(0, 2));
    EXPECT_EQ(root.child(0)->child(0)->columnCount(), 3);
    ASSERT_TRUE(root.removeColumns(0, 2));
    EXPECT_EQ(root.child(0)->child(0)->columnCount(), 1);
}
