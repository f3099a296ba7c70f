#include "item_list.h"

#include "util/gbk_text.h"

namespace corvena {

int ItemList::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

std::string ItemList::cell(int row, int column) const {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column > 3) return {};
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

ItemRow ItemList::row(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(rows_.size())) return {};
    return rows_[static_cast<std::size_t>(index)];
}

std::vector<ItemRow> ItemList::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

void ItemList::append(ItemRow row) {
    std::lock_guard lock(mutex_);
    rows_.push_back(std::move(row));
    notify({ItemListChange::appended, static_cast<int>(rows_.size()) - 1, &rows_.back()});
}

void ItemList::append_rows(std::vector<ItemRow> rows) {
    std::lock_guard lock(mutex_);
    for (ItemRow& row : rows) {
        rows_.push_back(std::move(row));
        notify({ItemListChange::appended, static_cast<int>(rows_.size()) - 1, &rows_.back()});
    }
}

bool ItemList::remove(int index) {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
    rows_.erase(rows_.begin() + index);
    notify({ItemListChange::removed, index});
    return true;
}

void ItemList::clear() {
    std::lock_guard lock(mutex_);
    rows_.clear();
    notify({ItemListChange::cleared, -1});
}

int ItemList::find_by_name(const std::string& name) const {
    const std::string wanted = ascii_lower(name);
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const std::string& candidate = rows_[i][column_name];
        if (candidate.size() == wanted.size() && ascii_lower(candidate) == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

void ItemList::set_observer(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<ItemRow> ItemList::observe(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
    return rows_;
}

void ItemList::notify(const ItemListChange& change) {
    if (observer_) observer_(change);
}

}  // namespace corvena
