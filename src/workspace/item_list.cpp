/*
 * Keeps the rows in one vector behind one mutex and reports changes to a single observer. The
 * changing methods call notify before they unlock, so reports arrive in the order of the changes.
 * Readers get copies, so a later change cannot touch what they hold.
 */
#include "item_list.h"

#include <unordered_map>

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
    // The pointer leads into rows_, where the next growth may move the row; hence it holds only
    // during the call.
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

// The index may be out of date once the lock is released, as another thread can remove rows;
// remove_by_names finds and removes under one lock.
int ItemList::find_by_name(const std::string& name) const {
    const std::string wanted = ascii_lower(name);
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const std::string& candidate = rows_[i][column_name];
        // Lowering ASCII letters keeps the length, so unequal sizes rule a row out without
        // building a lowered copy.
        if (candidate.size() == wanted.size() && ascii_lower(candidate) == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

// Lists the rows of each wanted name, marks one row per mention, then erases the marked rows
// together. Names "a" and "A" over rows a, b, a: the first mention takes row 0, the second row 2;
// b stays, and the observer hears 2, then 0.
int ItemList::remove_by_names(const std::vector<std::string>& names) {
    std::vector<std::string> wanted;
    wanted.reserve(names.size());
    for (const std::string& name : names)
        wanted.push_back(ascii_lower(name));
    std::lock_guard lock(mutex_);
    // Rows of each name from the top; taking them in turn is what looking the
    // name up again after each removal would find.
    std::unordered_map<std::string, std::vector<int>> rows_of;
    for (const std::string& name : wanted)
        rows_of.try_emplace(name);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto found = rows_of.find(ascii_lower(rows_[i][column_name]));
        if (found != rows_of.end()) found->second.push_back(static_cast<int>(i));
    }
    std::unordered_map<std::string, std::size_t> taken;
    std::vector<char> gone(rows_.size(), 0);
    int removed = 0;
    for (const std::string& name : wanted) {
        const std::vector<int>& rows = rows_of[name];
        std::size_t& next = taken[name];
        // More mentions than rows: the surplus ones remove nothing.
        if (next >= rows.size()) continue;
        gone[static_cast<std::size_t>(rows[next++])] = 1;
        ++removed;
    }
    if (removed == 0) return 0;
    erase_marked_rows(rows_, gone);
    // The indices are those from before the erase, although rows_ is already in its final state
    // when the reports go out.
    for (std::size_t i = gone.size(); i-- > 0;)
        if (gone[i]) notify({ItemListChange::removed, static_cast<int>(i)});
    return removed;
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

// `marked` needs an entry for each row. With marks 0, 1, 0 row 2 moves into slot 1 and the resize
// drops the last slot.
void erase_marked_rows(std::vector<ItemRow>& rows, const std::vector<char>& marked) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (marked[i]) continue;
        // Skips moving a row onto itself, which could lose its texts.
        if (kept != i) rows[kept] = std::move(rows[i]);
        ++kept;
    }
    rows.resize(kept);
}

}  // namespace corvena
