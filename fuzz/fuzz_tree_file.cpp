// The parameter tree model built from any tree_profile.txt, then walked
// whole as the tree view does: every index, its parent and its data.
#include <QModelIndex>
#include <QStringList>

#include "fuzz_support.h"
#include "tree_model.h"

namespace {

// Counts cells, not rows, and bounds the time spent on one input. It is tested between rows, so a
// row once begun is finished and the total can end slightly above it.
constexpr int kMaxItemsWalked = 100000;

// Depth first; items is shared through the whole recursion, so the limit holds for the tree and
// not per level.
void walk(const TreeModel &model, const QModelIndex &parent, int &items) {
    const int rows = model.rowCount(parent);
    const int columns = model.columnCount(parent);
    FUZZ_CHECK(rows >= 0 && columns == 6);
    for (int row = 0; row < rows && items < kMaxItemsWalked; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model.index(row, column, parent);
            FUZZ_CHECK(index.isValid());
            // For top-level rows this expects the invalid root index back.
            FUZZ_CHECK(model.parent(index) == parent);
            model.data(index, Qt::DisplayRole).toString();
            ++items;
        }
        // Children are looked up under column 0 only.
        walk(model, model.index(row, 0, parent), items);
    }
    // One past the last row must give no index; for a leaf that is row 0.
    FUZZ_CHECK(!model.index(rows, 0, parent).isValid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzSetUp();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QStringList headers{QStringLiteral("Name"), QStringLiteral("Value"),
                              QStringLiteral("Unit"), QStringLiteral("Min"),
                              QStringLiteral("Max"),  QStringLiteral("Access")};
    TreeModel model(headers, treeFileText(bytes));
    int items = 0;
    walk(model, QModelIndex(), items);
    return 0;
}
