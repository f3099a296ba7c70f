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
        if (change.kind == ItemListChange::removed) {
            // Removals from the bottom up (as many rows removed at once come)
            // go in one pass; any other order one by one.
            std::size_t end = i + 1;
            while (end < changes.size() && changes[end].kind == ItemListChange::removed &&
                   changes[end].row < changes[end - 1].row)
                ++end;
            remove_rows(changes, i, end);
            i = end;
            continue;
        }
        if (change.kind == ItemListChange::cleared) {
            beginResetModel();
            rows_.clear();
            endResetModel();
        }
        ++i;
    }
    emit row_count_changed(static_cast<int>(rows_.size()));
}

void ItemListModel::remove_rows(const std::vector<Change>& changes, std::size_t first,
                                std::size_t end) {
    std::vector<char> gone(rows_.size(), 0);
    for (std::size_t i = first; i < end; ++i)
        if (changes[i].row >= 0 && changes[i].row < static_cast<int>(rows_.size()))
            gone[static_cast<std::size_t>(changes[i].row)] = 1;
    // Runs of removed rows, from the bottom up.
    std::vector<std::pair<int, int>> runs;
    for (int row = static_cast<int>(rows_.size()) - 1; row >= 0;) {
        if (!gone[static_cast<std::size_t>(row)]) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && gone[static_cast<std::size_t>(row)])
            --row;
        runs.emplace_back(row + 1, last);
    }
    // A few runs keep the view's scroll position and selection; many
    // scattered rows would cost a pass over the rows each, so the view is
    // rebuilt once instead.
    constexpr std::size_t most_runs_one_by_one = 32;
    if (runs.size() <= most_runs_one_by_one) {
        for (const auto& [top, bottom] : runs) {
            beginRemoveRows({}, top, bottom);
            rows_.erase(rows_.begin() + top, rows_.begin() + bottom + 1);
            endRemoveRows();
        }
        return;
    }
    beginResetModel();
    erase_marked_rows(rows_, gone);
    endResetModel();
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    // The tooltip shows a text that its column is too narrow for.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    return qt_text(
        rows_.at(static_cast<std::size_t>(index.row()))[static_cast<std::size_t>(index.column())]);
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const headings[4] = {"名称", "价格", "宝贝地址", "ID"};
    return section >= 0 && section < 4 ? QString::fromUtf8(headings[section]) : QVariant();
}

}  // namespace corvena::ui
