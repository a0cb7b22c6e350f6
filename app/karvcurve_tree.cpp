// The parameter tree of the "Configure" tab: its set-up, the selected cell,
// the position text and the values of the system and channel records.
#include <QItemSelectionModel>
#include <QStatusBar>
#include <cstring>

#include "channel_field.h"
#include "karvcurve.h"
#include "tree_model.h"
#include "ui_karvcurve.h"

void karvcurve::initParameterTree() {
    ui->view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeModel = loadTreeModel();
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
    treeParentRow = treeParentRowOf(current);
    treeRow = current.row();
}

void karvcurve::updateActions(const QItemSelection &, const QItemSelection &) {
    ui->statusbar->setStyleSheet(QStringLiteral("color:black"));
    const QModelIndex current = ui->view->selectionModel()->currentIndex();
    if (!current.isValid()) {
        return;
    }
    ui->view->closePersistentEditor(current);
    ui->statusbar->showMessage(treePositionText(current));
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
    if (treeModel != nullptr) {
        treeModel->setChildValues(0, values);
    }
}

void karvcurve::onUARTget_channel_config(uint8_t channel, UART_get_chan_config_t *record) {
    if (channel > 1) {
        return;
    }
    static_assert(sizeof(UART_set_chan_config_t) == 57, "header and payload of a channel record");
    std::memcpy(&workChanConfig[channel], record, sizeof(UART_set_chan_config_t));

    if (treeModel != nullptr) {
        treeModel->setChildValues(
            channel + 1, channelFieldTexts(reinterpret_cast<const unsigned char *>(record)));
    }
    showForceCurve(channel);
}
