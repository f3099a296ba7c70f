#include "item_list_model.h"

#include <QMetaObject>

#include "qt_text.h"

namespace corvena::ui {

ItemListModel::ItemListModel(ItemList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
    // The snapshot and the observer in one step, so that a row appended by
    // a reader meanwhile is neither lost nor shown twice. The observer runs
    // under the list's lock: only copy and queue there.
    rows_ = list_.observe([this](const ItemListChange& change) {
        pending_.add({change.kind, change.row, change.texts ? *change.texts : ItemRow{}}, this,
                     [this] { flush(); });
    });
}

ItemListModel::~ItemListModel() {
    list_.set_observer(nullptr);
}

void ItemListModel::flush() {
    std::vector<Change> changes = pending_.take();
    if (changes.empty()) return;
    for (std::size_t i = 0; i < changes.size();) {
        const Change& change = changes[i];
        if (change.kind == ItemListChange::appended) {
            // A run of appends becomes one insertion.
            std::size_t end = i;
            while (end < changes.size() && changes[end].kind == ItemListChange::appended)
                ++end;
            const int first = static_cast<int>(rows_.size());
            beginInsertRows({}, first, first + static_cast<int>(end - i) - 1);
            for (; i < end; ++i)
                rows_.push_back(std::move(changes[i].texts));
            endInsertRows();
            continue;
        }
        if (change.kind == ItemListChange::removed && change.row >= 0 &&
            change.row < static_cast<int>(rows_.size())) {
            beginRemoveRows({}, change.row, change.row);
            rows_.erase(rows_.begin() + change.row);
            endRemoveRows();
        } else if (change.kind == ItemListChange::cleared) {
            beginResetModel();
            rows_.clear();
            endResetModel();
        }
        ++i;
    }
    emit row_count_changed(static_cast<int>(rows_.size()));
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return qt_text(
        rows_.at(static_cast<std::size_t>(index.row()))[static_cast<std::size_t>(index.column())]);
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const headings[4] = {"名称", "价格", "宝贝地址", "ID"};
    return section >= 0 && section < 4 ? QString::fromUtf8(headings[section]) : QVariant();
}

}  // namespace corvena::ui
