#include "data_package.h"

#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

// Builds one comma-separated row, column by column.
class RowBuilder {
  public:
    // A quoted column; quotes inside the value are doubled.
    RowBuilder& quoted(std::string_view value) {
        // The value 5"x becomes "5""x" in the row, which reads back as 5"x.
        return quoted_as_is(value.find('"') == std::string_view::npos
                                ? std::string(value)
                                : replace_all(value, "\"", "\"\""));
    }
    // A quoted column whose value is already escaped (the description).
    RowBuilder& quoted_as_is(std::string_view value) {
        next();
        row_ += '"';
        row_ += value;
        row_ += '"';
        return *this;
    }
    // A bare column; a value that would break the row is quoted instead.
    RowBuilder& bare(std::string_view value) {
        // Tested before next(), since quoted() writes the separator itself; 1,5 comes out as "1,5"
        // and stays one column.
        if (value.find_first_of(",\"\r\n") != std::string_view::npos) return quoted(value);
        next();
        row_ += value;
        return *this;
    }
    RowBuilder& empty() {
        next();
        return *this;
    }
    std::string finish() { return std::move(row_) + "\r\n"; }

  private:
    // The flag, not the length of row_, tells whether a separator is due: a row that starts with
    // an empty column still has no text when its second column comes, yet needs the comma.
    void next() {
        if (!first_) row_ += ',';
        first_ = false;
    }
    std::string row_;
    bool first_ = true;
};

std::string row_4x(const ItemRecord& r, const std::string& tmall_host) {
    RowBuilder row;
    row.quoted(r.title).bare(r.cid).quoted(r.seller_cids).bare("0");
    row.quoted(r.state).quoted(r.city).quoted("1").bare(r.price);
    row.bare("0").bare(r.num).bare(r.valid_thru).bare(r.freight_payer);
    row.bare(r.post_fee).bare(r.ems_fee).bare(r.express_fee);
    row.empty().empty().bare("0").bare(r.has_warranty);  // 付款方式, 支付宝, 发票, 保修
    row.bare("1").bare("0").bare("1").quoted(r.list_time);
    // The description's quotes arrive doubled; quoted() would double them again, and each would
    // read back as two.
    row.empty().quoted_as_is(r.desc).empty().quoted(r.props);  // 心情故事 .. 宝贝属性
    row.empty().empty().bare("0").bare("0");                   // 团购价 .. 会员打折
    row.quoted(r.modified).bare(r.approve_status).empty().bare("0");
    row.quoted(r.picture).quoted("").quoted(r.skus);
    row.quoted(r.input_pids).quoted(r.input_str).quoted(r.outer_id);
    // The ";" is added even to an empty alias, which is then written as ";". The item number
    // follows twice, quoted for 宝贝编号 and bare for 数字ID.
    row.quoted(r.property_alias + ";").bare("0").quoted(r.num_iid).bare(r.num_iid);
    row.quoted("http://" + tmall_host + "/item.htm?id=" + r.num_iid + "&");
    return row.finish();
}

std::string row_5x(const ItemRecord& r) {
    RowBuilder row;
    row.quoted(r.title).bare(r.cid).quoted(r.seller_cids).bare("1");
    row.quoted(r.state).quoted(r.city).bare("1").bare(r.price);
    row.bare("0").bare(r.num).bare(r.valid_thru).bare(r.freight_payer);
    row.bare(r.post_fee).bare(r.ems_fee).bare(r.express_fee);
    row.bare("0").bare(r.has_warranty).bare("1").bare("0");  // has_invoice .. has_showcase
    row.quoted(r.list_time).quoted_as_is(r.desc).quoted(r.props);
    row.bare("0").bare("0").quoted(r.modified).bare(r.approve_status);
    row.empty().bare("0").quoted(r.picture).quoted("").quoted(r.skus);
    row.quoted(r.input_pids).quoted(r.input_str).quoted(r.outer_id);
    // Unlike in the 4.x row, the alias gets no added ";" and the item number is written once.
    row.quoted(r.property_alias).bare("0").bare(r.num_iid);
    row.bare("0").bare("2").empty().bare("1").bare("0").bare("0").empty();  // local_cid ..
                                                                            // foodparame
    row.quoted(r.features).bare(r.item_size).bare(r.item_weight);
    return row.finish();
}

}  // namespace

std::string package_header(PackageLayout layout) {
    // The 4.x header is a single line of names. Any other layout gets three lines: version,
    // English names, Chinese names.
    if (layout == PackageLayout::v4)
        return gbk(
            "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,"
            "有效期,运费承担,平邮,EMS,快递,付款方式,支付宝,发票,保修,自动重发,放入仓库,橱窗推荐,"
            "开始时间,心情故事,宝贝描述,宝贝图片,宝贝属性,团购价,最小团购件数,邮费模版ID,会员打折,"
            "修改时间,上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,"
            "用户输入名-值对,商家编码,销售属性别名,代充类型,宝贝编号,数字ID,宝贝链接 \r\n");
    return "version 1.00" + std::string(46, ',') +
           "\r\n"
           "title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,"
           "auction_increment,num,valid_thru,freight_payer,post_fee,ems_fee,express_fee,"
           "has_invoice,has_warranty,approve_status,has_showcase,list_time,description,cateProps,"
           "postage_id,has_discount,modified,upload_fail_msg,picture_status,auction_point,picture,"
           "video,skuProps,inputPids,inputValues,outer_id,propAlias,auto_fill,num_id,local_cid,"
           "navigation_type,user_name,syncStatus,is_lighting_consigment,is_xinpin,foodparame,"
           "features,item_size,item_weight\r\n" +
           gbk("宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,"
               "有效期,运费承担,平邮,EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,宝贝描述,"
               "宝贝属性,邮费模版ID,会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,"
               "销售属性组合,用户输入ID串,用户输入名-值对,商家编码,销售属性别名,代充类型,数字ID,"
               "本地ID,宝贝分类,账户名称,宝贝状态,闪电发货,新品,食品专项,尺码库,物流体积,物流重量"
               "\r\n");
}

std::string format_row(const ItemRecord& record, PackageLayout layout,
                       const std::string& tmall_host) {
    return layout == PackageLayout::v4 ? row_4x(record, tmall_host) : row_5x(record);
}

FileResult write_package(const std::string& rows_text, const std::string& save_path,
                         PackageLayout header_layout) {
    return write_package(std::vector<std::string>{rows_text}, save_path, header_layout);
}

FileResult write_package(const std::vector<std::string>& rows, const std::string& save_path,
                         PackageLayout header_layout) {
    const std::string header = package_header(header_layout);
    std::vector<std::string_view> pieces{header};
    pieces.insert(pieces.end(), rows.begin(), rows.end());
    const std::string file = native_path(save_path);
    FileResult written = replace_whole_file(file, pieces);
    if (written) remove_stale_temporaries(file);  // left by a job killed while it wrote
    return written;
}

}  // namespace corvena
