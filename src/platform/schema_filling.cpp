/*
 * Writes an item's parts into the fields of a category schema and notes what found no place.
 * fill_item_schema owns the schema while a Filler works on it by reference: plain parts replace a
 * field's values, category properties go into the first row of their field, and each SKU becomes a
 * new row of the table. Row sub-fields are made on demand from the parent's definition. The Filler
 * also writes straight into the result's skipped list, so the schema is moved into the result
 * last.
 */
#include "schema_filling.h"

#include <algorithm>

#include "util/gbk_text.h"

namespace corvena {
namespace {

class Filler {
  public:
    Filler(ItemSchema& schema, const PublishFieldIds& ids, std::vector<std::string>& skipped)
        : schema_(schema), ids_(ids), skipped_(skipped) {}

    // The top-level field of that id, or null (and the part said skipped).
    SchemaField* field(const std::string& id) {
        SchemaField* found = schema_.field(id);
        if (!found) skip(id);
        return found;
    }

    // Keeps each name once: ten SKUs whose table lacks the same sub-field give one entry.
    void skip(const std::string& what) {
        if (std::find(skipped_.begin(), skipped_.end(), what) == skipped_.end())
            skipped_.push_back(what);
    }

    // An empty value returns before the lookup, so a part that was not given is not reported as
    // skipped either. Otherwise the old values are replaced as a whole.
    void text(const std::string& id, const std::string& value) {
        if (value.empty()) return;
        if (SchemaField* f = field(id)) f->values = {{value, std::nullopt}};
    }

    void texts(const std::string& id, const std::vector<std::string>& values) {
        if (values.empty()) return;
        SchemaField* f = field(id);
        if (!f) return;
        f->values.clear();
        for (const std::string& v : values)
            f->values.push_back({v, std::nullopt});
    }

    // A row's sub-field made from its definition, or null when the
    // definition lacks it (said skipped as "parent/sub").
    SchemaField* row_field(const SchemaField& parent, std::vector<SchemaField>& row,
                           const std::string& id) {
        if (SchemaField* there = find_schema_field(row, id)) return there;
        const SchemaField* def = parent.field(id);
        if (!def) {
            skip(parent.id + "/" + id);
            return nullptr;
        }
        // Rules and options are not copied and stay with the definition, where the checker reads
        // them.
        SchemaField made;
        made.id = def->id;
        made.name = def->name;
        made.type = def->type;
        made.type_name = def->type_name;
        row.push_back(std::move(made));
        // Points into the row's vector, so the next sub-field added to that row may invalidate it.
        // Callers finish with it before asking for another.
        return &row.back();
    }

    void row_text(const SchemaField& parent, std::vector<SchemaField>& row, const std::string& id,
                  const std::string& value) {
        if (value.empty()) return;
        if (SchemaField* f = row_field(parent, row, id)) f->values = {{value, std::nullopt}};
    }

    // Each property into its "p-<pid>" sub-field: a checked field takes the
    // value id (or the owner's words as inputValue), an input field the text.
    void properties(const SchemaField& parent, std::vector<SchemaField>& row,
                    const std::vector<ItemPropertyValue>& values) {
        std::vector<std::string> filled;  // sub-fields already cleared for this item
        for (const ItemPropertyValue& p : values) {
            const std::string id = ids_.property_prefix + p.pid;
            SchemaField* f = row_field(parent, row, id);
            if (!f) continue;
            // The first property for a sub-field clears what the schema held; later ones with the
            // same pid add to it. Two values for one multi_check field are thus both kept, without
            // leftovers from before.
            if (std::find(filled.begin(), filled.end(), id) == filled.end()) {
                f->values.clear();
                filled.push_back(id);
            }
            FieldValue value;
            if (f->type == FieldType::input || f->type == FieldType::multi_input)
                value.text = p.custom_text.empty() ? p.vid : p.custom_text;
            else if (p.vid.empty())
                value.input_value = p.custom_text;
            else if (value.text = p.vid; !p.custom_text.empty())
                value.input_value = p.custom_text;  // the owner's name for the value
            // One value for single fields: the last property given wins.
            if (f->type == FieldType::input || f->type == FieldType::single_check)
                f->values.clear();
            f->values.push_back(std::move(value));
        }
    }

  private:
    // References to the caller's objects, which have to outlive the Filler.
    ItemSchema& schema_;
    const PublishFieldIds& ids_;
    std::vector<std::string>& skipped_;
};

}  // namespace

FilledSchema fill_item_schema(ItemSchema schema, const PublishItemParts& parts,
                              const PublishFieldIds& ids) {
    FilledSchema out;
    Filler fill(schema, ids, out.skipped);
    fill.text(ids.title, parts.title);
    fill.text(ids.outer_id, parts.outer_id);
    fill.text(ids.price, parts.price);
    fill.text(ids.quantity, parts.quantity);
    fill.text(ids.description, parts.description);
    std::vector<std::string> images = parts.main_images;
    // With seven pictures the first five are kept and the note names the sixth onward. The cut is
    // made on a copy, as parts is const.
    if (images.size() > max_main_images) {
        out.skipped.push_back(ids.main_images + gbk("：第 ") + std::to_string(max_main_images + 1) +
                              gbk(" 张起的主图"));
        images.resize(max_main_images);
    }
    fill.texts(ids.main_images, images);
    fill.text(ids.stuff_status, parts.stuff_status);
    if (!parts.category_properties.empty()) {
        if (SchemaField* props = fill.field(ids.category_properties)) {
            // An existing row is kept, so sub-fields the parts do not name hold on to their
            // values; front() needs at least one row.
            if (props->rows.empty()) props->rows.emplace_back();
            fill.properties(*props, props->rows.front(), parts.category_properties);
        }
    }
    if (!parts.skus.empty()) {
        if (SchemaField* table = fill.field(ids.skus)) {
            // Given SKUs replace the table's old rows instead of merging with them; without SKUs
            // the rows stay as they were.
            table->rows.clear();
            for (const PublishSku& sku : parts.skus) {
                // Starts empty for each SKU, so nothing carries over from the one before; row
                // order follows parts.skus.
                std::vector<SchemaField> row;
                fill.properties(*table, row, sku.sale_properties);
                fill.row_text(*table, row, ids.sku_price, sku.price);
                fill.row_text(*table, row, ids.sku_stock, sku.quantity);
                fill.row_text(*table, row, ids.sku_outer_id, sku.outer_id);
                table->rows.push_back(std::move(row));
            }
        }
    }
    fill.text(ids.delivery_template, parts.delivery_template);
    fill.text(ids.item_status, parts.item_status);
    // Comes after the last fill call, because the Filler still refers to this schema and would
    // otherwise write into a moved-from object.
    out.schema = std::move(schema);
    return out;
}

}  // namespace corvena
