// The parameter tree of the "Configure" tab: its set-up, the selected cell,
// the position text and the values of the system and channel records.
#include <QFile>
#include <QItemSelectionModel>
#include <QStatusBar>
#include <cstring>

#include "karvcurve.h"
#include "tree_model.h"
#include "ui_karvcurve.h"

namespace {

const char kTreeFile[] = "./SimConnect/tree_profile.txt";

// Writes column 1 of the children of a top-level row. A row the file does
// not provide has no index and is left alone, as is every child when the
// top-level row itself is missing.
void writeValues(TreeModel *model, int topRow, const QStringList &values) {
    if (model == nullptr) {
        return;
    }
    const QModelIndex parent = model->index(topRow, 0);
    if (!parent.isValid()) {
        return;
    }
    for (int row = 0; row < values.size(); ++row) {
        model->setData(model->index(row, 1, parent), values.at(row), Qt::EditRole);
    }
}

}  // namespace

void karvcurve::initParameterTree() {
    const QStringList headers{tr("Name"), tr("Value"), tr("Unit"),
                              tr("Min"),  tr("Max"),   tr("Access")};
    ui->view->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // A missing file gives the headers and no rows.
    QFile file(QString::fromLatin1(kTreeFile));
    file.open(QIODevice::ReadOnly);
    treeModel = new TreeModel(headers, treeFileText(file.readAll()));
    file.close();
    // The model has no Qt parent; it goes with the window.
    connect(this, &QObject::destroyed, [model = treeModel] { delete model; });

    ui->view->setModel(treeModel);
    for (int column = 0; column < treeModel->columnCount(); ++column) {
        ui->view->resizeColumnToContents(column);
    }
    ui->view->expand(treeModel->index(1, 0));
    ui->view->expand(treeModel->index(2, 0));
    const int widths[] = {200, 90, 140, 60, 60};
    for (int column = 0; column < 5; ++column) {
        ui->view->setColumnWidth(column, widths[column]);
    }
    connect(ui->view, &QTreeView::clicked, this, &karvcurve::on_currentChanged);
}

void karvcurve::on_currentChanged() {
    const QModelIndex current = ui->view->selectionModel()->currentIndex();
    const QModelIndex parent = current.parent();
    // Only a cell right under a top-level row names a record field; a cell
    // further down selects no field at all.
    if (current.model() == nullptr || parent.parent().isValid()) {
        treeParentRow = -1;
    } else {
        treeParentRow = parent.row();
    }
    treeRow = current.row();
}

void karvcurve::updateActions(const QItemSelection &, const QItemSelection &) {
    ui->statusbar->setStyleSheet(QStringLiteral("color:black"));
    const QModelIndex current = ui->view->selectionModel()->currentIndex();
    if (!current.isValid()) {
        return;
    }
    ui->view->closePersistentEditor(current);
    const QString text =
        current.parent().isValid() ? tr("Position: (%1,%2)") : tr("Position: (%1,%2) in top level");
    ui->statusbar->showMessage(text.arg(current.row()).arg(current.column()));
}

void karvcurve::onUARTget_sys_config(UART_get_sys_config_t *record) {
    static_assert(sizeof workSysConfig == 25, "header and payload of the system record");
    std::memcpy(&workSysConfig, record, sizeof workSysConfig);
    // Formatted whether or not the tree has the rows: the serial number also
    // sets the device type.
    const QStringList values{formatVersion(record->Hardware_version),
                             formatVersion(record->Device_version),
                             formatSerialNumber(record->Serial_number),
                             QString::number(record->Channels_number & 0xFFu)};
    writeValues(treeModel, 0, values);
}

void karvcurve::onUARTget_channel_config(uint8_t channel, UART_get_chan_config_t *record) {
    if (channel > 1) {
        return;
    }
    static_assert(sizeof(UART_set_chan_config_t) == 57, "header and payload of a channel record");
    std::memcpy(&workChanConfig[channel], record, sizeof(UART_set_chan_config_t));

    const auto *bytes = reinterpret_cast<const unsigned char *>(record);
    QStringList values;
    for (int row = 0; row < 4; ++row) {
        values << QString::number(bytes[6 + row]);
    }
    for (int row = 4; row < 15; ++row) {
        float value = 0.0f;
        std::memcpy(&value, bytes + 10 + 4 * (row - 4), sizeof value);
        values << QString::number(double(value), 'f', 2);
    }
    writeValues(treeModel, channel + 1, values);
    showForceCurve(channel);
}
