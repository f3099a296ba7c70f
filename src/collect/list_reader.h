// Reading one shop result page: its address in a plan, its list area, and
// the item rows of whichever of the four page templates it uses.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "list_plan.h"
#include "util/regex.h"
#include "workspace/item_list.h"

namespace corvena {

// The address of page `number` of a plan.
std::string list_page_address(const ListPlan& plan, int number);

// The part of a page text from the first "排序" up to the first "到第"
// after it; "" without "到第".
std::string list_area(const std::string& page);

// The four page templates' patterns, compiled once per reader.
class ListTemplates {
  public:
    ListTemplates();
    // Calls `add` with each row of the first template whose item pattern
    // matches the area, in match order; rows without an item number are
    // skipped. Returns the template's name (GBK), or "" when none matched.
    std::string read_rows(const std::string& area, const std::string& item_host,
                          const std::function<void(ItemRow)>& add);

  private:
    struct Template {
        std::string name;
        Regex items;
        Regex prices;
    };
    std::array<Template, 4> templates_;
};

}  // namespace corvena
